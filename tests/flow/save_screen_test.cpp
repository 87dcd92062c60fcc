// The save and load screens: paging, saving with the comment dialog and the thumbnails, loading,
// erasing, the overwrite question, and the comment dialog's rules.
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/flow/comment_dialog.h"
#include "engine/flow/save_screen.h"
#include "platform/bmp.h"
#include "tests/text/text_fixture.h"

namespace {

using lumeno::platform::Sj;
using lumeno::platform::ToCp932;
namespace slot = lumeno::slot;
namespace fs = texttest::fs;

// Slot k of a page is hit at its rectangle's top-left corner plus 10.
std::string At(int k) {
    // Slots 0 to 4 sit in a left column at x 202 and slots 5 to 9 in a right column at x 705, with
    // rows 95 pixels apart from y 65. For example, k = 7 gives column x 715 and row 7 % 5 = 2, so
    // y = 65 + 190 + 10 = 265, and the result is "715 265".
    return std::to_string((k < 5 ? 202 : 705) + 10) + " " + std::to_string(65 + 95 * (k % 5) + 10);
}

// Three frames of one colour each, so a test can tell the frame a button shows.
std::vector<std::vector<uint32_t>> Frames(int w, int h, int count) {
    std::vector<std::vector<uint32_t>> f;
    // Frame k is opaque with blue 0x40 * (k + 1), so the frames are 0x40, 0x80 and 0xC0 for three
    // frames, and each frame of a picture can be told apart by its pixels.
    for (int k = 0; k < count; ++k) f.push_back(std::vector<uint32_t>(size_t(w) * h, 0xFF000000u | (0x40u * (k + 1))));
    return f;
}

class SaveScreenTest : public texttest::TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        // The dialogs' questions and answers are read back from log.txt through Log(), so the host
        // is restarted with its log before the commands are registered.
        RestartHostWithLog();
        lumeno::flow::RegisterSaveScreenCommands();
        // The screen state is replaced whole, so the open flag and the chosen page of each mode
        // from an earlier test never carry over.
        lumeno::flow::SaveLoadScreen() = lumeno::flow::SaveLoadScreenState();
        auto& save = lumeno::Settings().Save;
        save = {};
        // These flags are set after the reset to defaults, so they hold whatever the defaults are.
        save.LoadNew = save.SaveNew = false;
        for (const char* kind : {"Save", "Load"}) {
            const std::string p = std::string("_ML") + kind;
            WriteLayered(p + "Back", 64, 64, Frames(64, 64, 1));
            WriteLayered(p + "Sel", 290, 51, Frames(290, 51, 1));
            // Each of the eight page buttons has three frames; the paging test reads frame 2 as
            // the chosen page and frame 0 as the plain one.
            for (int d = 1; d <= 8; ++d) WriteLayered(p + "P" + std::to_string(d), 30, 30, Frames(30, 30, 3));
            WriteLayered(p + "EraseOff", 40, 30, Frames(40, 30, 3));
            WriteLayered(p + "Big", 40, 20, Frames(40, 20, 2));
            WriteLayered(p + "Msg", 100, 20, Frames(100, 20, 1));
        }
        // the erase-mode button right of the normal one, both placed at (305, 0)
        for (const char* kind : {"Save", "Load"}) {
            std::vector<std::vector<uint32_t>> on = Frames(100, 30, 3);
            // The left 50 columns of every frame are made fully transparent, leaving only the
            // right half opaque. Placed at (305, 0), the erase-mode part then spans x 355 to 404,
            // and a click at 380 lands there.
            for (auto& f : on)
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 50; ++x) f[size_t(y) * 100 + x] = 0;
            WriteLayered(std::string("_ML") + kind + "EraseOn", 100, 30, on);
        }
    }
    void TearDown() override {
        lumeno::Settings().Save = {};
        TextTest::TearDown();
    }

    // Runs the save or load word with the input lines; the screen closes by Esc at `closeAt`
    // (unless it closed before).
    bool OpenScreen(const char* word, std::vector<std::string> input, int closeAt = 200) {
        // Esc is added to every input, so the screen always closes and Run returns even when no
        // line of the case ends it.
        input.push_back(std::to_string(closeAt) + " key esc press");
        Input(input);
        // The limit is measured from the current frame count, and the 100 extra frames leave room
        // for the Esc to be handled.
        frameLimit = frames + closeAt + 100;  // the frame count runs on across the cases of a table
        const bool ok = Run(std::string(word) + "\r\n");
        lumeno::platform::ClearInputScript();
        return ok;
    }

    std::string Log() {
        std::ifstream f(dir_ / "log.txt");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // The file is read in binary so that a save record can be compared byte for byte, including
    // its zero bytes.
    static std::string Read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // A save file of slot n with a comment, made as an outside tool would (the record's layout).
    void WriteSave(int n, const std::string& comment, int varA = 0, const char* script = "t") {
        // A separate GameState is built so that the fixture's own state is left untouched; only
        // the written file carries the values.
        lumeno::GameState st;
        st.Create();
        st.SetScriptName(script);
        st.SetVarOf('A', varA);
        // The comment goes into the record's 256-byte comment field, where the load screen finds
        // it.
        st.PutText(lumeno::state::kComment, 256, comment.c_str());
        ASSERT_TRUE(st.WriteFile(lumeno::SaveFileName(n)));
    }

    void WriteBmp(const std::string& name) {
        std::vector<uint32_t> px(8 * 8, 0xFF8080FF);
        // The 8x8 pixels of 32 bits each give a row stride of 8 * 4 bytes, and they are encoded as
        // a 24-bit BMP standing for a thumbnail.
        std::vector<uint8_t> bytes = lumeno::platform::EncodeBmp24(px.data(), 8, 8, 8 * 4);
        lumeno::pack::WriteWholeFile((dir_ / name).string(), bytes);
    }
};

TEST_F(SaveScreenTest, PageKeysWrapAroundTheEightPages) {
    struct Case {
        const char* word;
        int mode, from;
        const char* input;
        int to;
    } cases[] = {
        {"save", 0, 7, "key pageup", 0},
        {"save", 0, 0, "key pagedown", 7},
        {"load", 1, 0, "key pagedown", 7},
        {"load", 1, 5, "key pagedown", 4},
        {"load", 1, 3, "key pageup", 4},
        // a game controller's shoulders page the same way
        {"load", 1, 3, "pad leftshoulder", 4},
        {"save", 0, 0, "pad rightshoulder", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " " + c.input);
        // The page of the mode under test is preset, so that one key press shows the wrap. For
        // example, pagedown from page 0 gives page 7, and pageup from page 7 gives page 0.
        lumeno::flow::SaveLoadScreen().page[c.mode] = c.from;
        // the page shown last: the one button in its chosen frame, the others in their first
        int chosenButtonAfter = -1;
        // This runs every frame while the screen is open, so the value left is the state of the
        // last frame shown. It holds the page index of a button in frame 2; a second button in
        // frame 2 turns it to -2, and any frame other than 0 or 2 turns it to -3 and stops the
        // scan.
        onFrame = [&] {
            if (!lumeno::flow::SaveLoadScreen().open) return;
            chosenButtonAfter = -1;
            for (int d = 1; d <= 8; ++d) {
                const int f = Sp(slot::kSaveClose + d).GetFrame();
                if (f == 2) chosenButtonAfter = chosenButtonAfter < 0 ? d - 1 : -2;
                else if (f != 0) chosenButtonAfter = -3;
                if (f != 0 && f != 2) break;
            }
        };
        EXPECT_TRUE(OpenScreen(c.word, {"10 " + std::string(c.input) + " press"}, 40));
        EXPECT_EQ(lumeno::flow::SaveLoadScreen().page[c.mode], c.to);
        EXPECT_EQ(chosenButtonAfter, c.to);
        EXPECT_FALSE(lumeno::flow::SaveLoadScreen().open);
    }
}

TEST_F(SaveScreenTest, SavingWritesTheSlotWithItsCommentAndThumbnailsAndShowsIt) {
    for (bool big : {true, false}) {
        SCOPED_TRACE(big);
        for (const char* f : {"Save001.dat", "Save001s.bmp", "Save001b.bmp"}) fs::remove(dir_ / f);
        lumeno::Settings().Save.SamSaveBig = big;
        auto& m = lumeno::Message();
        // Of the page text only the two-byte characters are expected in the comment: "abc" is
        // dropped, and the speaker name is put in front.
        m.speakerName = ToCp932("ミナ");
        m.page = ToCp932("「今日はabc晴れ」");
        std::string date, hoverComment;
        bool bigButton = false, sceneHidden = false;
        // A box in sprite 0 stands for the scene, so the frame hook can see that the screen hides
        // it and that closing shows it again.
        Sp(0).CreateBox(8, 8, 1, 1, 0);
        onFrame = [&] {
            if (!lumeno::flow::SaveLoadScreen().open) return;
            sceneHidden = !Sp(0).IsVisible();
            if (Sp(slot::kSaveDateFirst).IsLoaded()) date = Sp(slot::kSaveDateFirst).GetText();
            if (Sp(slot::kSaveComment).IsLoaded()) hoverComment = Sp(slot::kSaveComment).GetText();
            bigButton = Sp(slot::kSaveBigButtonFirst).IsLoaded();
        };
        // A click on slot 0 opens the comment dialog, and "ok" keeps its default. The mouse then
        // moves away and back onto slot 0, so the hover comment of the saved slot gets shown.
        EXPECT_TRUE(OpenScreen("save", {"10 click " + At(0), "10 answer ok", "30 move 20 20", "40 move " + At(0)}, 80));
        const std::string saved = Read(dir_ / "Save001.dat");
        // The save file is exactly one state record, so the comment can be read at its fixed
        // offset.
        ASSERT_EQ(saved.size(), lumeno::state::kSize);
        EXPECT_STREQ(saved.c_str() + lumeno::state::kComment, ToCp932("ミナ「今日は晴れ」").c_str());
        EXPECT_TRUE(fs::exists(dir_ / "Save001s.bmp"));
        EXPECT_EQ(fs::exists(dir_ / "Save001b.bmp"), big);
        EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d)"))) << date;
        EXPECT_EQ(hoverComment, ToCp932("ミナ「今日は晴れ」"));
        EXPECT_EQ(bigButton, big);
        EXPECT_TRUE(sceneHidden);
        // the scene comes back when the screen closes
        EXPECT_TRUE(Sp(0).IsVisible());
        EXPECT_FALSE(Sp(slot::kSaveDateFirst).IsLoaded());
    }
    // The log line holds the question, the comment in UTF-8 and the answer, separated by tabs.
    EXPECT_NE(Log().find("コメントの入力\t" + lumeno::platform::ToUtf8(ToCp932("ミナ「今日は晴れ」")) + "\tok"),
              std::string::npos);
}

TEST_F(SaveScreenTest, CancellingTheCommentSavesNothing) {
    // At(3) on page 0 is the fourth slot, so a saved file would be Save004.dat.
    EXPECT_TRUE(OpenScreen("save", {"10 click " + At(3), "10 answer cancel"}, 60));
    EXPECT_FALSE(fs::exists(dir_ / "Save004.dat"));
}

TEST_F(SaveScreenTest, TheOverwriteQuestionKeepsTheOldFileOnNo) {
    WriteSave(12, "old");
    const std::string before = Read(dir_ / "Save012.dat");
    lumeno::flow::SaveLoadScreen().page[0] = 1;  // slot 12 is the second of page 2
    // The first answer fills the comment dialog with "new", and the second answers the overwrite
    // question.
    EXPECT_TRUE(OpenScreen("save", {"10 click " + At(1), "10 answer new", "10 answer no"}, 60));
    EXPECT_EQ(Read(dir_ / "Save012.dat"), before);
    EXPECT_NE(Log().find("ver 3.51\t上書きしてよろしいですか？\tno"), std::string::npos) << Log();

    EXPECT_TRUE(OpenScreen("save", {"10 click " + At(1), "10 answer new", "10 answer yes"}, 60));
    EXPECT_STREQ(Read(dir_ / "Save012.dat").c_str() + lumeno::state::kComment, "new");

    // without the check the file is replaced at once
    lumeno::Settings().Save.OverWriteCheck = false;
    EXPECT_TRUE(OpenScreen("save", {"10 click " + At(1), "10 answer third"}, 60));
    EXPECT_STREQ(Read(dir_ / "Save012.dat").c_str() + lumeno::state::kComment, "third");
}

TEST_F(SaveScreenTest, LoadingASlotReplacesTheStateAndClosesTheScreen) {
    // The loaded save names script "u", which sets B to 7, so B shows that the script went on
    // running after the load.
    std::ofstream("scr/u.scr", std::ios::binary) << "NB=7\r\n";
    WriteSave(3, "x", 42, "u");
    WriteBmp("Save003s.bmp");
    WriteBmp("Save003b.bmp");
    // the third slot's thumbnail sits 155 pixels left of its rectangle, its big-picture button below
    const std::string thumb = "50 " + std::to_string(65 + 95 * 2 + 5);
    // The big-picture button is 260 + 95 * 2 + 60 = 315 down, below the third slot's thumbnail at
    // y 260.
    const std::string bigButton = "260 " + std::to_string(65 + 95 * 2 + 60);
    struct Case {
        const char* name;
        std::vector<std::string> input;
        bool loads;
    } cases[] = {
        // an empty slot is ignored; the third slot loads and the screen is gone before the Esc
        {"click", {"10 click " + At(5), "20 click " + At(2)}, true},
        {"arrow keys walk the slots",
         {"10 move 0 0", "12 key down press", "14 key down press", "16 key down press", "18 key up press",
          "20 key down press", "22 key enter press"},
         true},
        {"the thumbnail's big picture, confirmed", {"10 click " + thumb, "30 click 500 300"}, true},
        {"the big-picture button's big picture, cancelled", {"10 click " + bigButton, "30 rclick 500 300"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is recreated with A = 1 in each case, so only a load can make A 42.
        state.Create();
        state.SetVarOf('A', 1);
        bool wasOpen = false, bigShown = false;
        onFrame = [&] {
            wasOpen = wasOpen || lumeno::flow::SaveLoadScreen().open;
            bigShown = bigShown || (Sp(slot::kSaveBigPicture).IsLoaded() && Sp(slot::kSaveBigPicture).IsVisible());
        };
        const uint64_t start = Frame();
        EXPECT_TRUE(OpenScreen("load", c.input, 100));
        EXPECT_TRUE(wasOpen);
        EXPECT_EQ(state.VarOf('A'), c.loads ? 42 : 1);
        EXPECT_EQ(state.VarOf('B'), c.loads ? 7 : 0);  // the loaded script ran on
        EXPECT_FALSE(lumeno::flow::SaveLoadScreen().open);
        // With Esc at frame 100, a load ends within 80 frames, while a cancelled one runs until
        // the Esc.
        EXPECT_EQ(Frame() - start < 80u, c.loads);  // a load closes the screen long before the Esc
        // Only the cases whose name contains "big" open the big picture.
        EXPECT_EQ(bigShown, std::string(c.name).find("big") != std::string::npos);
        EXPECT_TRUE(systemErrors.empty());  // the empty slot was not tried
    }
}

TEST_F(SaveScreenTest, EraseModeAsksAndDeletesTheThreeFiles) {
    WriteSave(1, "a");
    WriteBmp("Save001s.bmp");
    WriteBmp("Save001b.bmp");
    const char* files[] = {"Save001.dat", "Save001s.bmp", "Save001b.bmp"};
    // the erase-mode button is the right half of its picture at (305, 0)
    EXPECT_TRUE(OpenScreen("load", {"10 click 380 10", "20 click " + At(0), "20 answer no"}, 60));
    for (const char* f : files) EXPECT_TRUE(fs::exists(dir_ / f)) << f;
    bool thumbGone = false;
    onFrame = [&] {
        // The flag is set only in frames after the thumbnail file is gone while the screen is
        // still open, so it shows that the slot's sprites were unloaded along with the files.
        if (lumeno::flow::SaveLoadScreen().open && fs::exists(dir_ / "Save001s.bmp") == false)
            thumbGone = !Sp(slot::kSaveThumbFirst).IsLoaded() && !Sp(slot::kSaveDateFirst).IsLoaded();
    };
    EXPECT_TRUE(OpenScreen("load", {"10 click 380 10", "20 click " + At(0), "20 answer yes"}, 60));
    for (const char* f : files) EXPECT_FALSE(fs::exists(dir_ / f)) << f;
    EXPECT_TRUE(thumbGone);
    const std::string log = Log();
    size_t asked = 0;
    // Both erase questions, the one answered no and the one answered yes, must be logged.
    for (size_t at = 0; (at = log.find("消去してよろしいですか？", at)) != std::string::npos; ++at) ++asked;
    EXPECT_EQ(asked, 2u);
}

TEST_F(SaveScreenTest, TheCommentRules) {
    using lumeno::flow::CommentDialog;
    // 28 two-byte characters make exactly the 56-byte limit.
    const std::string a28 = ToCp932("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふ");  // 56 bytes
    struct Case {
        const char* name;
        std::string in, out;
    } edits[] = {
        {"short text stays", ToCp932("あa1"), ToCp932("あa1")},
        {"backslashes go", "a\\b\\\\c", "abc"},
        {"a two-byte character's 0x5C second byte stays", "\x83\x5C\\x", "\x83\x5Cx"},
        {"cut at byte 56", a28 + "xyz", a28},
        {"a two-byte character at byte 55 is cut", "x" + a28, "x" + a28.substr(0, 54)},
        {"one-byte characters fill to 56", std::string(60, 'q'), std::string(56, 'q')},
        {"a lone lead byte at the end goes", "ab\x82", "ab"},
    };
    for (const Case& c : edits) EXPECT_EQ(CommentDialog::EdCommentChange(c.in), c.out) << c.name;

    auto& m = lumeno::Message();
    m.givenName = ToCp932("ユウ");
    m.familyName = ToCp932("ホシノ");
    struct Default {
        const char* name;
        std::string speaker, page, out;
    } defaults[] = {
        {"one-byte characters go, half-width kana and digits too", ToCp932("ミナ"), ToCp932("「Hello、ｱｶｻ 12 です」"),
         ToCp932("ミナ「、です」")},
        {"name placeholders become the names", "", ToCp932("●名●と▲氏▲"), ToCp932("ユウとホシノ")},
        {"cut at 56 bytes", ToCp932("x"), a28 + ToCp932("ん"), a28},
        {"ruby readings go, their words stay", "", ToCp932("夕暮れの$r-きょうしつ$教室に$rさくら$桜"), ToCp932("夕暮れの教室に桜")},
        {"an unclosed reading goes to the end", "", ToCp932("窓の$rまど"), ToCp932("窓の")},
    };
    for (const Default& d : defaults) {
        m.speakerName = d.speaker;
        m.page = d.page;
        const std::string got = lumeno::flow::DefaultComment();
        EXPECT_EQ(got, d.out) << d.name;
        // Every even offset must be a lead byte, so the default comment is made of two-byte
        // characters only.
        for (size_t i = 0; i < got.size(); i += 2)
            ASSERT_TRUE(Interpreter::IsScriptLeadByte(uint8_t(got[i]))) << d.name << " byte " << i;
    }

    // the dialog shows an empty-slot mark as empty and puts a typed answer through the rules
    std::string comment = "\x01";
    lumeno::platform::AddInputLine("0 answer ok");
    EXPECT_TRUE(CommentDialog::ShowModal(comment));
    EXPECT_EQ(comment, "");
    lumeno::platform::AddInputLine("0 answer a\\b");
    EXPECT_TRUE(CommentDialog::ShowModal(comment));
    EXPECT_EQ(comment, "ab");
    lumeno::platform::AddInputLine("0 answer cancel");
    // Cancel returns false and leaves the comment as it was.
    EXPECT_FALSE(CommentDialog::ShowModal(comment));
    EXPECT_EQ(comment, "ab");
    // the set line types into the edit, through the same rules
    lumeno::platform::AddInputLine("0 set EdComment 桜\\の下");
    lumeno::platform::AddInputLine("0 answer ok");
    EXPECT_TRUE(CommentDialog::ShowModal(comment));
    EXPECT_EQ(comment, lumeno::platform::ToCp932("桜の下"));
}

}  // namespace
