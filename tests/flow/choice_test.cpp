// Choices: registration and numbering, the layout, picking by keys, mouse and the auto-pick timer,
// the read grey of choices picked before, and bad input.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/flow/choices.h"
#include "tests/text/text_fixture.h"

namespace {

using lumeno::platform::Sj;

// Backgrounds at x = 100 (SelX 100, SelBackX 0), 400 x 40, each row's top at its row position;
// the texts 5 pixels below the row (SelTextY 5).
constexpr const char* kWindowSel = "window_sel 1 100 0 800 0 20 5 0 0 0 0 sel 0 0\r\n";

class ChoiceTest : public texttest::TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        lumeno::flow::ResetChoices();
        lumeno::flow::RegisterChoiceCommands();
        lumeno::Runtime().endReportArmed = false;  // the scripts end after each choice
        WriteLayered("sel", 400, 40, {std::vector<uint32_t>(400 * 40, 0xFF404040)});
    }
    void TearDown() override {
        lumeno::flow::ResetChoices();
        TextTest::TearDown();
    }

    // Runs the choice lines after the windows; S afterwards.
    int Pick(const std::string& lines) {
        EXPECT_TRUE(Run(std::string(texttest::kWindow) + kWindowSel + lines));
        return state.VarOf('S');
    }

    // Calls `look` once, in the first frame the choice loop presents.
    void LookDuringTheChoice(std::function<void()> look) {
        onFrame = [this, look]() mutable {
            if (cs.AwaitingInput && look) {
                look();
                look = nullptr;
            }
        };
    }
};

std::string Choices(int n) {
    std::string s;
    for (int k = 1; k <= n; ++k) s += "def_sel c" + std::to_string(k) + "\r\n";
    return s;
}

TEST_F(ChoiceTest, EveryRegistrationWordReadsExactlyItsParameters) {
    // the assignment after each word must run, and no parameter may be taken for a word
    EXPECT_TRUE(
        Run("window_sel 1 2 3 4 5 6 7 8 9 10 11 p 13 14 A=1\r\ndef_sel2 \"choice one\" a b NULL A=2\r\n"
            "def_sel2 t 1 2 3 4 5 6 7 8 9 10 A=3\r\ndef_sel \"one two\" def_selmes \"a b\" def_selmes2 c A=4\r\n"));
    EXPECT_EQ(state.VarOf('A'), 4);
    EXPECT_TRUE(reports.empty()) << reports.front();
    // window_sel's numbers and picture name land in the record
    EXPECT_EQ(state.GetI32(lumeno::state::kSelParams), 2);
    EXPECT_EQ(state.GetI32(lumeno::state::kSelParams + 4 * 9), 11);
    EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + lumeno::state::kSelBackName), "p");
    EXPECT_EQ(state.GetI32(lumeno::state::kSelParams + 4 * 11), 14);
    auto& extras = lumeno::flow::ChoiceExtras();
    EXPECT_EQ(extras[0][0], "a");
    EXPECT_EQ(extras[0][2], "");
    EXPECT_EQ(extras[1][9], "10");
    EXPECT_EQ(lumeno::flow::Choices().count, 3);
    EXPECT_EQ(lumeno::flow::QuestionText(), "a b");
    EXPECT_EQ(lumeno::flow::QuestionName(), "c");
}

TEST_F(ChoiceTest, KeysAndMousePickTheHighlightedChoice) {
    // three rows 364 / 4 = 91 apart, the first at 91 + 28: row 1 spans y 210..249
    struct Case {
        const char* name;
        std::vector<std::string> input;
        int s;
    } cases[] = {
        {"down from no highlight lights the first", {"5 key down press", "10 key enter press"}, 1},
        {"up from no highlight lights the last", {"5 key up press", "10 key enter press"}, 3},
        {"down past the last wraps to the first",
         {"5 key down press", "7 key down press", "9 key down press", "11 key down press", "15 key enter press"},
         1},
        {"left and right move like up and down",
         {"5 key right press", "7 key right press", "9 key left press", "15 key enter press"},
         1},
        {"a click on a row picks it", {"5 move 150 220", "10 click 150 220"}, 2},
        {"a click beside the rows picks nothing", {"5 click 700 220", "10 key up press", "15 key enter press"}, 3},
        // a game controller drives the same steps
        {"the D-pad and A", {"5 pad dpdown press", "7 pad dpdown press", "10 pad a press"}, 2},
        {"the stick moves once per push, not while it rests past the middle",
         {"5 axis lefty 32767", "7 axis lefty 12000", "9 axis lefty 20000", "11 axis lefty 0", "13 axis lefty 30000",
          "15 axis lefty -100", "20 pad a press"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.SetVarOf('S', 0);
        Input(c.input);
        EXPECT_EQ(Pick(Choices(3) + "select2 1\r\n"), c.s);
        lumeno::platform::ClearInputScript();
    }
    EXPECT_TRUE(reports.empty()) << reports.front();
    // every pick keeps the last-choice save
    EXPECT_TRUE(texttest::fs::exists(dir_ / "Save900.dat"));
}

TEST_F(ChoiceTest, ANullChoiceKeepsItsNumberAndTheEleventhIsRefused) {
    Input({"5 key down press", "7 key down press", "10 key enter press"});
    EXPECT_EQ(Pick("def_sel a\r\ndef_sel NULL\r\ndef_sel c\r\nselect2 1\r\n"), 3);
    lumeno::platform::ClearInputScript();

    // The eleventh line is refused with its extra names, which must not run as words.
    Input({"5 key up press", "10 key enter press"});
    EXPECT_EQ(Pick(Choices(10) + "def_sel2 c11 x y NULL\r\nselect2 1\r\n"), 10);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(lumeno::testing::CountReports(reports, "選択肢はこれ以上登録できない"), 1);
    // the registrations end with the select
    EXPECT_EQ(lumeno::flow::Choices().count, 0);
    EXPECT_EQ(lumeno::flow::Choices().ordinalCounter, 0);
    EXPECT_FALSE(Sp(lumeno::slot::kChoiceTextFirst).IsLoaded());
}

TEST_F(ChoiceTest, SelectExchangesTwoChoicesAtRandomAndSelect2Never) {
    lumeno::Runtime().autoPickChoice = true;  // picks the first shown choice at once
    int firstOrdinalChanged[2] = {0, 0};
    for (int run = 0; run < 40; ++run) {
        for (int which = 0; which < 2; ++which) {
            int s = Pick(std::string("def_sel a\r\ndef_sel b\r\n") + (which == 0 ? "select 1\r\n" : "select2 1\r\n"));
            ASSERT_TRUE(s == 1 || s == 2) << s;
            if (s != 1) ++firstOrdinalChanged[which];
        }
    }
    EXPECT_GT(firstOrdinalChanged[0], 0);
    EXPECT_LT(firstOrdinalChanged[0], 40);
    EXPECT_EQ(firstOrdinalChanged[1], 0);
}

TEST_F(ChoiceTest, RowsAreSpreadOverTheWindowHeight) {
    struct Case {
        int n;
        std::vector<int> ys;
    } cases[] = {
        {1, {163 + 5}}, {3, {119 + 5, 210 + 5, 301 + 5}}, {10, {61 + 5, 94 + 5, 127 + 5}},  // 364 / 11 = 33
    };
    lumeno::Runtime().autoPickChoice = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<int> ys, backs;
        LookDuringTheChoice([&] {
            for (size_t d = 0; d < c.ys.size(); ++d) {
                ys.push_back(Sp(lumeno::slot::kChoiceTextFirst + int(d)).GetY());
                backs.push_back(Sp(lumeno::slot::kChoiceBackFirst + int(d)).GetY());
            }
        });
        Pick(Choices(c.n) + "select2 1\r\n");
        EXPECT_EQ(ys, c.ys);
        ASSERT_EQ(backs.size(), c.ys.size());
        for (size_t d = 0; d < backs.size(); ++d) EXPECT_EQ(backs[d] + 5, c.ys[d]);
    }
}

TEST_F(ChoiceTest, AutoModeWithF101PicksTheFirstAfterThreeSecondsUnlessTheHighlightMoves) {
    lumeno::Modes().autoMode = true;
    state.SetFlag(101, 1);
    uint32_t t0 = lumeno::platform::TimeGetTime();
    EXPECT_EQ(Pick(Choices(3) + "select2 1\r\n"), 1);
    uint32_t took = lumeno::platform::TimeGetTime() - t0;
    EXPECT_GE(took, 3000u);
    EXPECT_LT(took, 3200u);

    // a moved highlight stops the timer: only the key ends the choice, well after three seconds
    lumeno::Modes().autoMode = true;
    Input({"30 key down press", "400 key enter press"});
    t0 = lumeno::platform::TimeGetTime();
    EXPECT_EQ(Pick(Choices(3) + "select2 1\r\n"), 2);
    EXPECT_GE(lumeno::platform::TimeGetTime() - t0, 6000u);

    // without F101 auto mode leaves the choice to the player
    state.SetFlag(101, 0);
    lumeno::platform::ClearInputScript();
    lumeno::Modes().autoMode = true;
    Input({"400 key up press", "405 key enter press"});
    EXPECT_EQ(Pick(Choices(3) + "select2 1\r\n"), 3);
}

TEST_F(ChoiceTest, AChoicePickedBeforeIsDrawnInTheReadGrey) {
    struct Case {
        int lumi;
        bool selected;
        int grey;
    } cases[] = {{128, true, 0x808080}, {255, true, 0xFEFEFE}, {128, false, 0xFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lumi);
        lumeno::ReadList().Clear();
        lumeno::Settings().Message.ReadDimLumi = c.lumi;
        lumeno::Settings().Select.Selected = c.selected;
        lumeno::Runtime().autoPickChoice = true;
        // the first play-through picks the second choice (the first shown after a NULL line)
        Pick("def_sel NULL\r\ndef_sel a\r\ndef_sel b\r\nselect2 1\r\n");
        int colours[2] = {-1, -1};
        LookDuringTheChoice([&] {
            colours[0] = Sp(lumeno::slot::kChoiceTextFirst).textColor;
            colours[1] = Sp(lumeno::slot::kChoiceTextFirst + 1).textColor;
        });
        Pick("def_sel NULL\r\ndef_sel a\r\ndef_sel b\r\nselect2 1\r\n");
        EXPECT_EQ(colours[0], c.grey);
        EXPECT_EQ(colours[1], 0xFFFFFF);
    }
}

// A question longer than the window's line goes on in the next line (the window takes 10 a line).
TEST_F(ChoiceTest, ALongQuestionWrapsAtTheWindowsLineLength) {
    int firstLine = 0, secondLine = 0, width = 0;
    LookDuringTheChoice([&] {
        Surface* bm = Sp(lumeno::slot::kTextLayout).GetBitmap();
        if (!bm) return;
        width = bm->GetWidth();
        const uint32_t* px = bm->GetBits(0);
        for (int y = 0; y < std::min(bm->GetHeight(), 72); ++y)
            for (int x = 0; x < bm->GetWidth(); ++x)
                if (px[size_t(y) * bm->GetWidth() + x] >> 24) ++(y < 36 ? firstLine : secondLine);
    });
    Input({"30 key down press", "40 key enter press"});
    EXPECT_EQ(Pick("def_selmes あいうえおかきくけこさしすせそ\r\ndef_sel a\r\nselect2 1\r\n"), 1);
    EXPECT_GT(firstLine, 500);
    EXPECT_GT(secondLine, 200);
    EXPECT_LE(width, 11 * 28);
}

TEST_F(ChoiceTest, BadInputNeverCrashes) {
    // no registered choice: nothing can be picked, the loop keeps the game alive until it closes
    frameLimit = 30;
    state.SetVarOf('S', 7);
    EXPECT_TRUE(Run(std::string(texttest::kWindow) + kWindowSel + "select 1\r\n"));
    EXPECT_EQ(state.VarOf('S'), 7);
    lumeno::Engine().closing = false;

    // a text far longer than the window is cut to one line of 100 characters
    frames = 0;
    frameLimit = 2000;
    lumeno::Runtime().autoPickChoice = true;
    std::string drawn;
    LookDuringTheChoice([&] { drawn = Sp(lumeno::slot::kChoiceTextFirst).GetText(); });
    std::string wide;
    for (int k = 0; k < 400; ++k) wide += "あ";
    EXPECT_EQ(Pick("def_sel " + wide + "\r\nselect2 1\r\n"), 1);
    EXPECT_EQ(drawn, Sj(wide.substr(0, 300).c_str()));

    // a registration inside a block skipped by a false condition never counts
    EXPECT_EQ(Pick("[F5=1]{\r\ndef_sel x\r\n}\r\ndef_sel a\r\nselect2 1\r\n"), 1);
    EXPECT_EQ(lumeno::flow::Choices().shownCount, 1);

    // window numbers other than 1 are reported and shown as window 1
    EXPECT_EQ(Pick("def_sel a\r\nselect2 2\r\n"), 1);
    EXPECT_EQ(lumeno::testing::CountReports(reports, "現在サポートされていないウィンドウＮｏ．"), 1);
}

}  // namespace

namespace {

class ChoiceJumpTest : public ChoiceTest {
protected:
    void SetUp() override {
        ChoiceTest::SetUp();
        WriteLayered("_Skip", 8, 8, {std::vector<uint32_t>(64, 0xFF000000)});
        WriteLayered("_Return", 8, 8, {std::vector<uint32_t>(64, 0xFF000000)});
    }
    // Shift with a key, pressed at a frame.
    static std::vector<std::string> Shifted(int frame, const char* key) {
        const std::string f = std::to_string(frame);
        return {f + " key shift down", f + " key " + key + " press", f + " key shift up"};
    }
};

TEST_F(ChoiceJumpTest, TheJumpToTheNextChoicePlaysThePagesUnseenAndStopsAtTheChoice) {
    const std::string pages = "あ\r\nret\r\nい\r\nret\r\nう\r\nret\r\ndef_sel a\r\ndef_sel b\r\nselect2 1\r\n";
    struct Case {
        const char* answer;
        int s;
        bool saved;
    } cases[] = {{"yes", 2, true}, {"no", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        texttest::fs::remove(dir_ / "Save600.dat");
        state.SetVarOf('S', 0);
        frames = 0;
        frameLimit = 300;
        lumeno::Engine().closing = false;
        auto input = Shifted(60, "down");
        input.push_back(std::string("0 answer ") + c.answer);
        input.push_back("120 key up press");
        input.push_back("130 key enter press");
        Input(input);
        bool coverAtChoice = true;
        LookDuringTheChoice([&] { coverAtChoice = Sp(lumeno::slot::kCover).IsLoaded(); });
        EXPECT_EQ(Pick(pages), c.s);
        EXPECT_EQ(texttest::fs::exists(dir_ / "Save600.dat"), c.saved);
        if (c.saved) {
            EXPECT_FALSE(coverAtChoice);
        }
        EXPECT_FALSE(cs.recordOnly);
        lumeno::platform::ClearInputScript();
    }
}

TEST_F(ChoiceJumpTest, TheReturnToTheLastChoiceNeedsItsSave) {
    for (bool picked : {false, true}) {
        SCOPED_TRACE(picked);
        cs.ReturnToLastChoiceRequest = false;
        texttest::fs::remove(dir_ / "Save900.dat");
        lumeno::Runtime().autoPickChoice = picked;
        auto input = Shifted(60, "up");
        input.push_back("0 answer yes");
        input.push_back("100 click 10 10");
        input.push_back("300 click 10 10");
        Input(input);
        state.SetVarOf('B', 0);
        Pick(std::string(picked ? "B+=1\r\ndef_sel a\r\nselect2 1\r\n" : "") + "あ\r\nret\r\n");
        // the request is carried out in the same wait: the last choice's save is loaded and played on
        EXPECT_FALSE(cs.ReturnToLastChoiceRequest);
        EXPECT_EQ(state.VarOf('B'), picked ? 2 : 0);
        lumeno::platform::ClearInputScript();
    }
}

// R returns to the state before the last jump (slot 600), after its question, only when that save
// exists; the script then runs on from the saved place.
TEST_F(ChoiceJumpTest, RReturnsToBeforeTheJumpWhenItsSaveExists) {
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        texttest::fs::remove(dir_ / "Save600.dat");
        if (saved) {
            state.SetScriptName("t");
            state.SetVarOf('B', 10);
            ASSERT_TRUE(state.WriteFile("Save600.dat"));
        }
        state.SetVarOf('B', 0);
        Input({"60 key r press", "0 answer yes", "200 click 10 10", "400 click 10 10"});
        frameLimit = frames + 600;
        ASSERT_TRUE(Run(std::string(texttest::kWindow) + "B+=1\r\nあ\r\nret\r\n"));
        EXPECT_EQ(state.VarOf('B'), saved ? 11 : 1);
        lumeno::platform::ClearInputScript();
    }
}

}  // namespace
