// The merged command table against the engine's word list, with every folder registered as the
// shell registers them at start-up.
#include <set>

#include "engine/flow/choices.h"
#include "engine/flow/extras.h"
#include "engine/flow/save_data.h"
#include "engine/flow/save_screen.h"
#include "engine/scene/layer_commands.h"
#include "engine/scene/misc_commands.h"
#include "engine/sound/sound_commands.h"
#include "engine/text/message.h"
#include "fixture.h"

namespace {

void RegisterEveryFolder() {
    lumeno::scene::RegisterSceneCommands();
    lumeno::sound::RegisterSoundCommands();
    lumeno::misc::RegisterMiscCommands();
    lumeno::RegisterTextCommands();
    lumeno::flow::RegisterChoiceCommands();
    lumeno::flow::RegisterExtrasCommands();
    lumeno::flow::RegisterSaveDataCommands();
    lumeno::flow::RegisterSaveScreenCommands();
}

// Puts a space before each word: {"a","b"} gives " a b", and an empty list gives "".
std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += " " + w;
    return out;
}

class CommandTableTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        RegisterEveryFolder();
    }
    void TearDown() override {
        // Resetting the table keeps these registrations from carrying into later tests.
        lumeno::ResetCommandTable();
        ScriptTest::TearDown();
    }
};

TEST_F(CommandTableTest, EveryWordHasOneRowWithItsRoutine) {
    // SetUp has already registered everything once; the table check must still find no duplicates
    // after this second pass.
    RegisterEveryFolder();  // a second interpreter (or test) registering again is no duplicate
    lumeno::CommandTableCheck check = lumeno::CheckCommandTable();
    EXPECT_TRUE(check.missing.empty()) << "no row:" << Join(check.missing);
    EXPECT_TRUE(check.duplicates.empty()) << "more than one row:" << Join(check.duplicates);
    EXPECT_TRUE(check.unknown.empty()) << "not in the word list:" << Join(check.unknown);
    EXPECT_TRUE(check.unhandled.empty()) << "no routine and not pending:" << Join(check.unhandled);
    // Equal sizes mean one table row for each engine word.
    EXPECT_EQ(lumeno::CommandWords().size(), lumeno::EngineCommandWords().size());
    // the pending words are the only ones left with the parameter reader
    for (const auto& row : lumeno::PendingCommandRows())
        EXPECT_EQ(lumeno::FindCommandRow(row.word), &row) << row.word;
}

TEST_F(CommandTableTest, TableHoldsEveryWordWithItsNovelBoardMark) {
    auto words = lumeno::CommandWords();
    // The table holds 214 words in all; the set below is the subset marked to hide the novel
    // board.
    EXPECT_EQ(words.size(), 214u);
    std::set<std::string> hide;
    for (auto& w : words)
        if (lumeno::CommandHidesNovelBoard(w)) hide.insert(w);
    const std::set<std::string> want = {
        "bg1", "bg1_fi", "bg1_cf", "bg1_mi", "bg2", "bg2_fi", "bg3", "bg3_fi", "bg4_fi", "ev1", "ev1_fi",
        "ev1_cf", "sp_wait", "sp1", "sp1_fi", "sp1_cf", "sp2", "sp2_fi", "sp2_cf", "sp3_cf", "sp_fade_out",
        "sp_fo", "fade_out", "fo", "fo2", "mono", "mosaic", "move_yposi", "move_xyposi", "move_xywait",
        "set_alpha2", "scroll", "shake", "shake2", "shake3", "fade_all_out", "fade_all_in",
        "fade_all_white_out", "fade_all_white_in", "zoom", "zoom2", "zoom_wait", "rotate", "rotate_wait",
        "date_disp", "date_disp2", "fade_sp4", "ef2"};
    EXPECT_EQ(hide, want);
    // A routine put in by hand keeps the word's row: its mark and its fixed arguments.
    int hides = 0;
    std::vector<int> levels;
    // Each marked word passes its argument to this hook, and the total is collected in hides.
    lumeno::Hooks().novelBoardStep = [&](int arg) { hides += arg; };
    for (const char* w : {"fo", "fo2", "fi"})
        lumeno::RegisterCommand(w, [&](Interpreter& s, const lumeno::CommandArgs& a) {
            // a.Num(3) is the row's fourth fixed argument; the script lines give no arguments of
            // their own.
            levels.push_back(a.Num(3));
            s.SkipCommandWord();
            return true;
        });
    ASSERT_TRUE(Load("fo A=1\r\nfo2 A=2\r\nfi A=3\r\n"));
    ASSERT_TRUE(RunToEnd(10));
    // fo and fo2 are in the hide set and fi is not, so only two of the three words reach the hook.
    EXPECT_EQ(hides, 2);
    // The fixed fourth arguments are 1 for fo, 2 for fo2 and 1 for fi.
    EXPECT_EQ(levels, (std::vector<int>{1, 2, 1}));
}

}  // namespace
