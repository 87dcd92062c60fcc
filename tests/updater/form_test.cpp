// The update sequence driven in-process through a recording host.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "engine/resources/file.h"
#include "helpers.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "updater/check_form.h"
#include "updater/payload.h"

using namespace lumeno;
using namespace lumeno::updater;
using namespace updtest;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

// Plays the user interface for the dialog: it records every box and label text and answers choice
// boxes from a queue.
struct Recorder : FormHost {
    std::vector<std::string> boxes;        // "caption|text"
    std::vector<MsgResult> answers;        // given in order to boxes with a choice; then Cancel
    std::vector<std::string> labels;
    std::function<void(int)> onLabel;      // called with the count of labels so far
    std::function<void()> onBox;
    std::string folder;
    bool closed = false;
    MsgResult Box(const std::string& text, const std::string& caption, MsgButtons buttons, MsgIcon) override {
        boxes.push_back(caption + "|" + text);
        if (onBox) onBox();
        // Boxes with only an Ok button answer Ok without using the queue, so answers line up with
        // choice boxes only.
        if (buttons == MsgButtons::Ok) return MsgResult::Ok;
        // An empty queue answers Cancel, so an unplanned question ends the sequence instead of
        // looping.
        if (answers.empty()) return MsgResult::Cancel;
        MsgResult r = answers.front();
        answers.erase(answers.begin());
        return r;
    }
    void LabelChanged(const std::string& text) override {
        labels.push_back(text);
        // The count starts at 1 for the first label, which lets a test act during the first copy.
        if (onLabel) onLabel(int(labels.size()));
    }
    bool ChooseFolder(const std::string&, std::string* f) override {
        // An empty folder acts as a cancelled folder browser.
        if (folder.empty()) return false;
        *f = folder;
        return true;
    }
    void CloseWindow() override { closed = true; }
};

const char* kRunning = "エラー|ゲームが起動しています\nゲームを終了させてから［再試行］を押して下さい［キャンセル］で終了します";

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        IsolateEnvironment();
        dir = MakeTempDir() + "/";
        WriteFile(dir + "lumeno", "old engine");
        WriteFile(dir + "scr.dat", "old scr");
        WriteFile(dir + "cg.dat", "cg");
        WriteFile(dir + "cg2.dat", "old cg2");
        lumeno::platform::SetPermissions(dir + "lumeno", 0755);
        // The four entries are written in this order to lumeno, scr.dat, cg2.dat and wav2.dat; the
        // second, 1,500,000 bytes, is larger than 1 << 20.
        files = {{"EXE_DATA", Bytes(3000, 1)}, {"EXE_DATA2", Bytes(1500000, 2)}, {"EXE_DATA3", Bytes(10, 3)},
                 {"EXE_DATA4", Bytes(70000, 4)}};
    }
    // Writes a program file carrying `files` and opens it.
    void Carry(const std::vector<PayloadFile>& f) {
        // 4096 filler bytes come before the payload, and that length is handed to BuildPayload so
        // entry offsets match the written file.
        std::string program = Bytes(4096, 9);
        carriedPath = MakeTempDir() + "/lumeno-update";
        WriteFile(carriedPath, program + BuildPayload(f, "", "", program.size()));
        // Each call writes a new program file in a new folder and opens it, so a test may call
        // Carry more than once.
        ASSERT_TRUE(payload.Open(carriedPath));
    }
    UpdaterConfig Config() {
        UpdaterConfig c = DefaultConfig();
        c.engineName = "lumeno";
        return c;
    }
    std::string dir;
    std::string carriedPath;
    std::vector<PayloadFile> files;
    Payload payload;
    Recorder host;
};

TEST_F(FormTest, WritesAllFilesWithBackupsTimesAndModes) {
    Carry(files);
    WriteFile(dir + "lumeno.old", "older engine");
    UpdateCheckDialog form(&host, &payload, Config());
    form.FormCreate();
    EXPECT_EQ(form.Caption(), "アップデーター");
    EXPECT_EQ(form.Label1(), "ソラネコ☆パレード！ 通常版");
    host.folder = dir.substr(0, dir.size() - 1);  // the browser gives no trailing separator
    form.BtWriteClick();

    EXPECT_TRUE(form.Updated());
    EXPECT_TRUE(host.closed);
    ASSERT_EQ(host.boxes, std::vector<std::string>{"情報|正常にアップデートできました"});
    EXPECT_EQ(host.labels.front(), "コピー中．．．");
    const char* targets[] = {"lumeno", "scr.dat", "cg2.dat", "wav2.dat"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(targets[i]);
        EXPECT_EQ(ReadFile(dir + targets[i]), files[i].data);
        EXPECT_FALSE(FileExists(dir + targets[i] + ".new"));
        FileHandle f;
        ASSERT_TRUE(f.Open(dir + targets[i], kOpenRead));
        int32_t date = 0, time = 0;
        ASSERT_TRUE(f.GetTimeStamp(&date, &time));
        EXPECT_EQ(date, 20101213);
        EXPECT_EQ(time, 35000);
    }
    // The old backup of the engine gave way to the engine just replaced.
    EXPECT_EQ(ReadFile(dir + "lumeno.old"), "old engine");
    EXPECT_EQ(ReadFile(dir + "scr.old"), "old scr");
    EXPECT_EQ(ReadFile(dir + "cg2.old"), "old cg2");
    // wav2.dat did not exist before, so there is nothing to back up.
    EXPECT_FALSE(FileExists(dir + "wav2.old"));
    lumeno::platform::PathInfo st = lumeno::platform::GetPathInfo(dir + "lumeno");
    ASSERT_TRUE(st.exists);
    // The 0755 mode set in SetUp survives the replacement.
    EXPECT_EQ(st.permissions & 0777, 0755u);
}

TEST_F(FormTest, RunningGameAsksBeforeEachFileAndCancelKeepsEarlierFiles) {
    Carry(files);
    LockHolder engine;
    // The game starts while the first file is being copied.
    host.onLabel = [&](int n) {
        if (n == 1) EXPECT_TRUE(engine.Start());
    };
    host.answers = {MsgResult::Retry};  // then Cancel
    UpdateCheckDialog form(&host, &payload, Config());
    form.FormCreate();
    // The first file is written, then the lock is seen: Retry brings the box back, the empty queue
    // answers Cancel, giving two boxes and false.
    EXPECT_FALSE(form.UpdateSequence(dir));
    EXPECT_EQ(host.boxes, (std::vector<std::string>{kRunning, kRunning}));
    EXPECT_TRUE(host.closed);
    EXPECT_EQ(ReadFile(dir + "lumeno"), files[0].data);
    EXPECT_EQ(ReadFile(dir + "scr.dat"), "old scr");
    EXPECT_FALSE(FileExists(dir + "scr.old"));
    EXPECT_FALSE(FileExists(dir + "wav2.dat"));

    // Once the game has ended, Retry goes on.
    host = Recorder();
    host.answers = {MsgResult::Retry};
    host.onBox = [&]() { engine.Stop(); };
    ASSERT_TRUE(engine.Start());
    UpdateCheckDialog again(&host, &payload, Config());
    again.FormCreate();
    EXPECT_TRUE(again.UpdateSequence(dir));
    EXPECT_EQ(host.boxes, (std::vector<std::string>{kRunning, "情報|正常にアップデートできました"}));
}

TEST_F(FormTest, CarriedFileProblemsStopTheSequence) {
    struct Case {
        const char* what;
        std::vector<PayloadFile> carried;
        const char* message;
        int written;  // files written before the failure
    };
    // Missing EXE_DATA3 stops at cg2.dat after lumeno and scr.dat were written; an empty EXE_DATA2
    // stops at scr.dat after lumeno only.
    std::vector<Case> cases = {
        {"missing", {files[0], files[1], files[3]}, "エラー|リソースが見つかりません", 2},
        {"empty", {files[0], {"EXE_DATA2", ""}, files[2], files[3]}, "エラー|リソースのサイズがおかしい", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewrites the installation in a new temporary folder so each case starts from the old
        // files.
        SetUp();
        host = Recorder();
        Carry(c.carried);
        UpdateCheckDialog form(&host, &payload, Config());
        form.FormCreate();
        EXPECT_FALSE(form.UpdateSequence(dir));
        EXPECT_EQ(host.boxes, std::vector<std::string>{c.message});
        EXPECT_FALSE(host.closed);
        EXPECT_EQ(form.Label1(), "ソラネコ☆パレード！ 通常版");
        EXPECT_EQ(ReadFile(dir + "lumeno") == files[0].data, c.written >= 1);
        EXPECT_EQ(ReadFile(dir + "scr.dat") == files[1].data, c.written >= 2);
        EXPECT_EQ(ReadFile(dir + "cg2.dat"), "old cg2");
    }
}

// The copy is read back and compared with the carried bytes, every byte of every chunk: a byte that
// differs deep inside the second chunk keeps the installed file. The carried file changes while the
// box about the time stamp (a time of 25:00:00 cannot be set) is shown, after the copy was written.
TEST_F(FormTest, CopyThatReadsBackDifferentlyIsNotInstalled) {
    Carry(files);
    const PayloadEntry* entry = payload.Find("EXE_DATA2");
    ASSERT_NE(entry, nullptr);
    // 1,060,921 bytes into EXE_DATA2, which lies within its 1,500,000 bytes.
    const uint64_t changed = payload.DataStart() + entry->offset + (1u << 20) + 12345;
    host.onBox = [&] {
        std::fstream f(carriedPath, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(std::streamoff(changed));
        // The complement of the carried byte always differs from it.
        f.put(char(~files[1].data[(1u << 20) + 12345]));
    };
    UpdateCheckDialog form(&host, &payload, Config());
    form.FormCreate();
    // The time box comes first, then the mismatch box, so the change made during the first box is
    // caught by the read-back.
    EXPECT_FALSE(form.WriteResource(true, dir, 250000, 20101213, "scr.dat", "EXE_DATA2"));
    EXPECT_EQ(host.boxes, (std::vector<std::string>{"エラー|ファイル時刻の設定が出来ませんでした",
                                                    "エラー|データが違います" + dir + "scr.dat"}));
    EXPECT_EQ(ReadFile(dir + "scr.dat"), "old scr");
    EXPECT_FALSE(FileExists(dir + "scr.dat.new"));
    EXPECT_FALSE(FileExists(dir + "scr.old"));
}

TEST_F(FormTest, UpdateButtonReadsTheRegisteredFolder) {
    Carry(files);
    UpdateCheckDialog form(&host, &payload, Config());
    form.FormCreate();
    // Before any folder is registered the update is refused and nothing is written.
    form.BtUpdateClick();
    EXPECT_EQ(host.boxes,
              std::vector<std::string>{"エラー|ゲームが正しくインストールされていないか\nアンインストールされています"});
    EXPECT_EQ(ReadFile(dir + "lumeno"), "old engine");

    // A value written by hand without the separator works as well.
    host = Recorder();
    ASSERT_TRUE(platform::RegistryWrite("software\\VELMORA\\ソラネコ", "dir", dir.substr(0, dir.size() - 1)));
    form.BtUpdateClick();
    EXPECT_TRUE(form.Updated());
    EXPECT_EQ(ReadFile(dir + "wav2.dat"), files[3].data);
}

TEST(UpdaterNames, BackupAndSeparatorRules) {
    // The extension is replaced by ".old", or ".old" is appended when there is none.
    EXPECT_EQ(BackupName("ソラネコ.exe"), "ソラネコ.old");
    EXPECT_EQ(BackupName("scr.dat"), "scr.old");
    EXPECT_EQ(BackupName("lumeno"), "lumeno.old");
    // A separator is added only when missing; a trailing backslash counts as one too.
    EXPECT_EQ(WithSeparator("/games/x"), "/games/x/");
    EXPECT_EQ(WithSeparator("/games/x/"), "/games/x/");
    EXPECT_EQ(WithSeparator("C:\\games\\x\\"), "C:\\games\\x\\");
}

}  // namespace
