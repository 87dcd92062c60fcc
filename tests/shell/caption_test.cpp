// The window caption takes the game's title from game.cfg and keeps the built-in one without it.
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
        EXPECT_EQ(lumeno::WindowCaptionFor(lumeno::RenderMode::Software), ToCp932(c.title) + tail + " GDI") << c.config;
    }
    lumeno::GameCfg().Clear();
}
