// The popup menu of the right button: where it opens, and what it offers on the title menu.
#include <gtest/gtest.h>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/flow/backlog.h"
#include "engine/flow/save_screen.h"
#include "engine/shell/input.h"
#include "platform/headless/input_script.h"

using lumeno::Engine;

// Where the popup opens: a replay (which runs inside the extras) takes it, the extras and the option
// screen do not (their cancel takes the right click), even when the title menu started them.
TEST(PopupMenu, OpensWhereTheScreensLetIt) {
    struct Case {
        const char* what;
        bool context, title, extras, option, replay, opens;
    } cases[] = {
        {"a page of the story", true, false, false, false, false, true},
        {"context menu off", false, false, false, false, false, false},
        {"the title menu", true, true, false, false, false, true},
        {"the extras from the title", true, true, true, false, false, false},
        {"the option screen from the title", true, true, false, true, false, false},
        {"the option screen in the story", true, false, false, true, false, false},
        {"a replay from the extras", true, true, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& e = Engine();
        lumeno::Settings().Key.Context = c.context;
        e.titleMenuRunning = c.title;
        e.extrasRunning = c.extras;
        e.optionScreenRunning = c.option;
        e.replayRunning = c.replay;
        lumeno::flow::Backlog().open = false;
        lumeno::flow::SaveLoadScreen().open = false;
        EXPECT_EQ(lumeno::FormContextPopup(), c.opens);
    }
    auto& e = Engine();
    e.titleMenuRunning = e.extrasRunning = e.optionScreenRunning = e.replayRunning = false;
    lumeno::Settings() = lumeno::SettingsStore{};
}

// On the title menu (and the screens it opens) there is no title to return to: the item is shown
// disabled, and the T key's question is not asked.
TEST(PopupMenu, ReturnToTitleIsOffOnTheTitleMenu) {
    auto& e = Engine();
    for (bool title : {false, true}) {
        SCOPED_TRACE(title ? "title menu" : "story");
        e.titleMenuRunning = title;
        e.titleRequested = false;
        bool found = false;
        for (const auto& entry : lumeno::PopupMenuEntries())
            if (entry.caption.rfind("タイトル画面に戻る", 0) == 0) {
                found = true;
                EXPECT_EQ(entry.enabled, !title);
            }
        EXPECT_TRUE(found);
    }
    // the T key's handler leaves at once (a question would take the queued yes)
    lumeno::platform::AddInputLine("0 answer yes");
    lumeno::MnTitleClick();
    EXPECT_FALSE(e.titleRequested);
    lumeno::platform::ClearInputScript();
    e.titleMenuRunning = false;
}
