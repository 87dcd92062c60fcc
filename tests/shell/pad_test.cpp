// A game controller: its buttons and stick drive the page waits, the skip, the backlog, the popup
// menu and the questions through the same steps as the keys, and the settings file remaps them.
#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/common/settings.h"
#include "engine/flow/backlog.h"
#include "engine/flow/choices.h"
#include "engine/records/read_record.h"
#include "engine/shell/pad.h"
#include "platform/host.h"
#include "tests/text/text_fixture.h"

namespace {

using lumeno::Engine;

// Pages that set A to their number once their click wait has ended.
std::string Pages(int n) {
    std::string s = texttest::kWindow;
    for (int i = 1; i <= n; ++i) s += "本文" + std::to_string(i) + "\r\nret\r\nA=" + std::to_string(i) + "\r\n";
    return s;
}

class PadTest : public texttest::TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        RestartHostWithLog();
        lumeno::Settings() = lumeno::SettingsStore();
        lumeno::Settings().Message.Speed = 0;
        lumeno::Runtime().endReportArmed = false;
    }
    void TearDown() override {
        lumeno::Settings() = lumeno::SettingsStore();
        TextTest::TearDown();
    }
    // Runs the pages with the input; A as the last presented frame saw it (how many pages the
    // player got past before the frame limit), and whether the script ended before the limit.
    std::pair<int, bool> Play(int pages, const std::vector<std::string>& input, int limit) {
        state.SetVarOf('A', 0);
        frames = 0;
        frameLimit = limit;
        int seen = 0;
        onFrame = [&] { seen = state.VarOf('A'); };
        Input(input);
        Run(Pages(pages));
        const bool ended = frames < limit;
        Engine().closing = false;
        onFrame = nullptr;
        lumeno::platform::ClearInputScript();
        lumeno::ResetPad();
        return {seen, ended};
    }
    std::string Log() {
        std::ifstream f(dir_ / "log.txt");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(PadTest, ButtonsAdvanceAsTheSettingsFileMapsThem) {
    struct Case {
        const char* name;
        const char* settings;  // the [Pad] section of the settings file
        const char* input;
        int pagesPassed;
    } cases[] = {
        {"A advances by default", "", "5 pad a press", 1},
        {"A given nothing to do", "[Pad]\r\nA=none\r\nX=decide\r\n", "5 pad a press", 0},
        {"X given decide", "[Pad]\r\nA=none\r\nX=decide\r\n", "5 pad x press", 1},
        {"the pad switched off", "[Pad]\r\nOn=0\r\n", "5 pad a press", 0},
        {"B hides the window instead (last: the window stays hidden)", "", "5 pad b press", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lumeno::LoadSettingsText(c.settings, &lumeno::Settings());
        lumeno::Settings().Message.Speed = 0;
        auto [seen, ended] = Play(2, {c.input}, 60);
        EXPECT_EQ(seen, c.pagesPassed);
        EXPECT_FALSE(ended);  // the second page waits
    }
}

TEST_F(PadTest, TheRightShoulderHeldSkipsLikeCtrlAndTheTriggerTogglesSkipMode) {
    struct Case {
        const char* name;
        std::vector<std::string> input;
        bool allPassed;
        int pagesPassed;  // when not all
    } cases[] = {
        {"held through", {"0 pad rightshoulder down"}, true, 0},
        {"a tap passes the page shown, as a tap of Ctrl", {"0 pad rightshoulder down", "1 pad rightshoulder up"}, false, 1},
        {"the trigger pulled: skip mode", {"3 axis righttrigger 32767", "4 axis righttrigger 0"}, true, 0},
        {"the trigger half pulled", {"3 axis righttrigger 9000"}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lumeno::Modes().skipMode = false;
        auto [seen, ended] = Play(5, c.input, 100);
        EXPECT_EQ(ended, c.allPassed);
        if (!c.allPassed) EXPECT_EQ(seen, c.pagesPassed);
    }
    lumeno::Modes().skipMode = false;
}

TEST_F(PadTest, AHeldDirectionRepeatsAfterTheKeyRepeatDelay) {
    lumeno::flow::ResetChoices();
    lumeno::flow::RegisterChoiceCommands();
    texttest::TextTest::WriteLayered("sel", 400, 40, {std::vector<uint32_t>(400 * 40, 0xFF404040)});
    // held for 35 frames (560 ms): one press, then a repeat every 100 ms once the delay has passed
    struct Case {
        int repeat;  // Key/Repeat, x 250 ms
        int picked;
    } cases[] = {{2, 2}, {4, 1}, {INT_MAX, 1}};  // (the largest: never repeats, and no overflow)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeat);
        lumeno::Settings().Key.Repeat = c.repeat;
        state.SetVarOf('S', 0);
        frames = 0;
        Input({"5 pad dpdown down", "40 pad dpdown up", "45 pad a press"});
        std::string s = std::string(texttest::kWindow) + "window_sel 1 100 0 800 0 20 5 0 0 0 0 sel 0 0\r\n";
        for (int k = 1; k <= 3; ++k) s += "def_sel c" + std::to_string(k) + "\r\n";
        EXPECT_TRUE(Run(s + "select2 1\r\n"));
        lumeno::platform::ClearInputScript();
        lumeno::ResetPad();
        // 500 ms delay: presses at 0 and 500 ms -> the second choice; 1000 ms: one press -> the first
        EXPECT_EQ(state.VarOf('S'), c.picked);
    }
    lumeno::flow::ResetChoices();
}

TEST_F(PadTest, TheStickPushesPastHalfWayAndLetsGoBelowAQuarter) {
    lumeno::flow::ResetChoices();
    lumeno::flow::RegisterChoiceCommands();
    texttest::TextTest::WriteLayered("sel", 400, 40, {std::vector<uint32_t>(400 * 40, 0xFF404040)});
    // Three choices, nothing highlighted: each push of the stick moves the highlight once, A picks.
    struct Case {
        const char* name;
        std::vector<std::string> input;
        int picked;
    } cases[] = {
        {"a push to 16384 moves", {"5 axis lefty 16384", "9 axis lefty 0", "12 pad a press"}, 1},
        {"a push to -16384 moves up", {"5 axis lefty -16384", "9 axis lefty 0", "12 pad a press"}, 3},
        {"16383 is no push", {"5 axis lefty 16383", "7 axis lefty 0", "9 pad dpdown press", "12 pad a press"}, 1},
        {"resting at 8192 keeps the push",
         {"5 axis lefty 16384", "7 axis lefty 8192", "9 axis lefty 16384", "11 axis lefty 0", "14 pad a press"},
         1},
        {"8191 lets go",
         {"5 axis lefty 16384", "7 axis lefty 8191", "9 axis lefty 16384", "11 axis lefty 0", "14 pad a press"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.SetVarOf('S', 0);
        frames = 0;
        frameLimit = 100;
        Input(c.input);
        std::string s = std::string(texttest::kWindow) + "window_sel 1 100 0 800 0 20 5 0 0 0 0 sel 0 0\r\n";
        for (int k = 1; k <= 3; ++k) s += "def_sel c" + std::to_string(k) + "\r\n";
        Run(s + "select2 1\r\n");
        Engine().closing = false;
        lumeno::platform::ClearInputScript();
        lumeno::ResetPad();
        EXPECT_EQ(state.VarOf('S'), c.picked);
    }
    lumeno::flow::ResetChoices();
}

TEST_F(PadTest, StartOpensThePopupAndThePadAnswersItAndTheQuestion) {
    // The popup starts with "キャンセル", "タイトル画面に戻る", "ゲームの終了": two presses down
    // reach the end of the game; its question defaults to No, left moves to Yes.
    Input({"5 pad start press", "6 pad dpdown press", "7 pad dpdown press", "8 pad a press", "9 pad dpleft press",
           "10 pad a press"});
    frameLimit = 200;
    Run(Pages(2));
    const bool closing = Engine().closing;
    Engine().closing = false;
    EXPECT_TRUE(closing);
    EXPECT_LT(frames, 100);
    const std::string log = Log();
    EXPECT_NE(log.find("\t" + std::string("ゲームの終了")), std::string::npos) << log;
    EXPECT_NE(log.find("\tyes"), std::string::npos) << log;

    // B in the question answers No: the game goes on
    lumeno::platform::ClearInputScript();
    frames = 0;
    frameLimit = 60;
    Input({"5 pad start press", "6 pad dpdown press", "7 pad dpdown press", "8 pad a press", "9 pad b press"});
    Run(Pages(2));
    Engine().closing = false;
    EXPECT_GE(frames, 60);  // nothing closed the game before the frame limit
    EXPECT_NE(Log().find("\tno"), std::string::npos);
}

}  // namespace
