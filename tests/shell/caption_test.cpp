// The window caption takes the game's title from game.cfg and keeps the built-in one without it; it
// names the renderer only with --verbose.
#include <gtest/gtest.h>

#include "engine/common/gameconfig.h"
#include "engine/shell/main_window.h"
#include "platform/encoding.h"

using lumeno::platform::Sj;
using lumeno::platform::ToCp932;

TEST(WindowCaption, TitleFromGameConfig) {
    struct Case {
        const char* config;
        const char* title;  // UTF-8
    } cases[] = {
        {"", "ソラネコ☆パレード！"},
        {"; another game\ntitle = 星の街\nTitle = ignored\n", "星の街"},  // key case ignored; first line wins
        {"Title =\n", "ソラネコ☆パレード！"},                            // empty: the built-in title
    };
    for (const Case& c : cases) {
        lumeno::GameCfg().LoadFromText(c.config);
        const std::string tail = std::string(Sj("　")) + lumeno::kEditionName;
        EXPECT_EQ(lumeno::WindowCaptionFor(lumeno::RenderMode::Software, true), ToCp932(c.title) + tail + " GDI")
            << c.config;
    }
    // the renderer only for the developer (--verbose)
    for (lumeno::RenderMode mode : {lumeno::RenderMode::Software, lumeno::RenderMode::Accelerated}) {
        lumeno::GameCfg().LoadFromText("Title = 星の街\n");
        EXPECT_EQ(lumeno::WindowCaptionFor(mode, false), ToCp932("星の街　") + lumeno::kEditionName);
    }
    lumeno::GameCfg().Clear();
}
