#include "fixture.h"

#include "platform/headless/input_script.h"

namespace {

// Waits run on the virtual clock of headless runs; input arrives through the message pump, which
// here plays the part of the window handlers at given virtual times.
class WaitTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        lumeno::Engine().processMessages = [this] {
            uint32_t now = lumeno::platform::TimeGetTime();
            if (clickAt_ && now >= clickAt_) {
                lumeno::InputPress(lumeno::InDecide, true);
                clickAt_ = 0;
            }
            if (titleAt_ && now >= titleAt_) {
                lumeno::Engine().titleRequested = true;
                titleAt_ = 0;
            }
            if (closeAt_ && now >= closeAt_) {
                lumeno::Engine().closing = true;
                closeAt_ = 0;
            }
            lumeno::platform::Event ev;
            while (lumeno::platform::NextScriptedEvent(lumeno::platform::FrameNumber(), &ev)) {
            }
        };
    }
    void TearDown() override {
        lumeno::platform::ClearInputScript();
        ScriptTest::TearDown();
    }

    // Virtual milliseconds one step of the given script takes.
    uint32_t Timed(const std::string& body) {
        EXPECT_TRUE(Load(body));
        uint32_t t0 = lumeno::platform::TimeGetTime();
        EXPECT_TRUE(cs.Step());
        return lumeno::platform::TimeGetTime() - t0;
    }

    uint32_t clickAt_ = 0, titleAt_ = 0, closeAt_ = 0;
};

// A headless frame lasts 16 virtual ms; a wait ends on the first frame at or after its end, and
// takes one frame at the least.
TEST_F(WaitTest, DurationsInSeconds) {
    struct Case {
        const char* script;
        uint32_t ms;
    } cases[] = {
        {"wait 2", 2000}, {"wait 0.25", 256}, {"sleep 1", 1008}, {"wait 1,5", 1008},
        {"wait A+1", 1008}, {"wait 0", 16}, {"wait -3", 16}, {"wait 0.001", 16}, {"wait 0.017", 32},
    };
    for (auto& c : cases) {
        reports.clear();
        EXPECT_EQ(Timed(c.script), c.ms) << c.script;
    }
    EXPECT_EQ(Reported("不正な文字があります 1,5"), 0);  // reports were cleared per case: check the last run
    reports.clear();
    Timed("wait 1,5");
    EXPECT_EQ(Reported("不正な文字があります 1,5"), 1);
}

TEST_F(WaitTest, CtrlFromTheInputFileCutsWaitButNotSleep) {
    lumeno::platform::AddInputLine("30 key ctrl down");
    // Frame 30 is 30 frames after the start of the wait: the frame whose input holds Ctrl ends it.
    EXPECT_EQ(Timed("wait 5"), 30 * 16u);
    EXPECT_EQ(Timed("sleep 2"), 2000u);
}

TEST_F(WaitTest, ClickCutsOnlyWithClickCancel) {
    lumeno::setAutoMode(true);
    clickAt_ = 500;
    EXPECT_EQ(Timed("wait 2"), 2000u);  // ClickCancel off: the wait runs to its end
    EXPECT_EQ(state.VarOf('C'), 1);
    EXPECT_FALSE(lumeno::autoMode());

    lumeno::Settings().Effect.ClickCancel = true;
    clickAt_ = lumeno::platform::TimeGetTime() + 500;
    EXPECT_EQ(Timed("wait 2"), 512u);  // the click comes with the first frame from 500 ms on

    clickAt_ = lumeno::platform::TimeGetTime() + 500;
    EXPECT_EQ(Timed("sleep 2"), 2000u);
}

TEST_F(WaitTest, ModesAndWaitCancel) {
    lumeno::setSkipMode(true);
    EXPECT_EQ(Timed("wait 2"), 0u);
    EXPECT_EQ(Timed("sleep 1"), 1008u);
    lumeno::setSkipMode(false);
    lumeno::setAutoMode(true);
    EXPECT_EQ(Timed("wait 1"), 1008u);  // auto cuts effects only with Skip/Effect
    lumeno::Settings().Skip.Effect = true;
    EXPECT_EQ(Timed("wait 1"), 0u);
    lumeno::setAutoMode(false);

    lumeno::Settings().Effect.WaitCancel = true;
    EXPECT_EQ(Timed("wait 3"), 0u);
    EXPECT_GE(Timed("sleep 1"), 1000u);
    ASSERT_TRUE(Load("timer_reset timer_wait 1"));
    ASSERT_TRUE(cs.Step());
    ASSERT_TRUE(cs.Step());
    EXPECT_GE(lumeno::platform::TimeGetTime() - cs.timerBase, 1000u);
}

TEST_F(WaitTest, TimerMeasuresFromReset) {
    ASSERT_TRUE(Load("timer_reset sleep 3 timer_wait 5 B=1 timer_get"));
    ASSERT_TRUE(cs.Step());
    uint32_t base = cs.timerBase;
    ASSERT_TRUE(cs.Step());
    ASSERT_TRUE(cs.Step());
    uint32_t now = lumeno::platform::TimeGetTime();
    EXPECT_EQ(now - base, 5008u);  // sleep 3 ends at 3008, then frames of 16 ms up to 5000
    lumeno::platform::SleepMs(400);  // 5.4 seconds after the reset
    ASSERT_TRUE(RunToEnd(5));
    EXPECT_EQ(state.VarOf('A'), 5);
}

TEST_F(WaitTest, TitleAndCloseEndAWaitWithinAFrame) {
    titleAt_ = 1000;
    ASSERT_TRUE(Load("wait 60 A=1"));
    ASSERT_TRUE(cs.Step());
    EXPECT_EQ(lumeno::platform::TimeGetTime(), 1008u);
    lumeno::Engine().titleRequested = false;

    closeAt_ = lumeno::platform::TimeGetTime() + 1000;
    uint32_t t0 = lumeno::platform::TimeGetTime();
    ASSERT_TRUE(Load("sleep 60"));
    EXPECT_FALSE(cs.Step());
    EXPECT_EQ(lumeno::platform::TimeGetTime() - t0, 1008u);
}

TEST_F(WaitTest, AllWaitLoopsWhileLayersMove) {
    int busyFrames = 3, finished = 0;
    lumeno::Hooks().layersBusy = [&] { return busyFrames-- > 0; };
    lumeno::Hooks().layersFinish = [&] { ++finished; };
    ASSERT_TRUE(Load("all_wait A=1"));
    uint32_t frames0 = static_cast<uint32_t>(lumeno::platform::FrameNumber());
    ASSERT_TRUE(cs.Step());
    EXPECT_EQ(lumeno::platform::FrameNumber() - frames0, 4u);
    EXPECT_EQ(finished, 1);
}

TEST_F(WaitTest, RecordOnlyModeSkipsSkippableWaits) {
    int left = 0;
    lumeno::Hooks().leaveRecordOnly = [&](Interpreter& s) {
        ++left;
        s.recordOnly = false;
    };
    cs.recordOnly = true;
    EXPECT_EQ(Timed("wait 5"), 0u);
    cs.recordOnly = true;
    EXPECT_GE(Timed("sleep 1"), 1000u);
    EXPECT_EQ(left, 1);
}

}  // namespace
