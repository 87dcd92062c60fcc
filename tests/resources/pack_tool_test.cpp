// The archive tool as authors run it.
#include <gtest/gtest.h>

#include "platform/encoding.h"

#include <filesystem>
#include <fstream>

#include "engine/common/gameconfig.h"
#include "engine/resources/archive.h"
#include "tests/support/temp_dir.h"
#include "tests/support/posix.h"
#include "tools/lib/archive_writer.h"

namespace {

// The tool binary is expected in the build output folder named by LUMENO_BIN_DIR.
std::string Tool() { return std::string(LUMENO_BIN_DIR) + "/lumeno-pack"; }

// Runs the tool with an argument vector; returns its exit code, stdout in *out.
int RunTool(const std::vector<std::string>& args, std::string* out = nullptr) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return -1;
    pid_t pid = fork();
    // In the child, stdout is pointed into the pipe and both original ends are closed, so only the
    // tool holds the write end.
    if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        close(pipefd[1]);
        std::vector<char*> argv;
        std::string tool = Tool();
        argv.push_back(tool.data());
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv returns only on failure, and exit code 127 then reports that the tool could not be
        // started.
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    // The parent closes its copy of the write end first; otherwise read would never see
    // end-of-file.
    close(pipefd[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    // The pipe is drained before waitpid, so a tool whose output fills the pipe cannot block
    // forever.
    waitpid(pid, &status, 0);
    if (out) *out = text;
    // A tool ended by a signal gives -1 instead of an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class PackTool : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test needs the built tool binary and stops here with a hint when it is missing.
        ASSERT_TRUE(std::filesystem::exists(Tool())) << "build the lumeno-pack target first";
    }
    TempDir dir_;
};

}  // namespace

TEST_F(PackTool, CreateListExtract) {
    WriteFile(dir_ / "_Open.scr", "Nhello\r\n");
    WriteFile(dir_ / "bg.bmp", std::string(100, '\x01'));
    WriteFile(dir_ / "empty.wav", "");
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain);
        std::vector<std::string> flag = plain ? std::vector<std::string>{"--plain"} : std::vector<std::string>{};
        // Inserting at position 1 puts the flag right after the subcommand, ahead of the paths.
        auto args = [&](std::vector<std::string> a) {
            a.insert(a.begin() + 1, flag.begin(), flag.end());
            return a;
        };
        ASSERT_EQ(RunTool(args({"create", dir_ / "a.dat", dir_ / "_Open.scr", dir_ / "bg.bmp", dir_ / "empty.wav"})), 0);
        Archive arc;
        // Open's second argument selects the scrambled table, so plain archives are opened with
        // false.
        ASSERT_TRUE(arc.Open((dir_ / "a.dat").c_str(), !plain));
        std::vector<uint8_t> data;
        ASSERT_TRUE(arc.Read("scr\\_OPEN.scr", &data));
        EXPECT_EQ(std::string(data.begin(), data.end()), "Nhello\r\n");

        std::string listing;
        ASSERT_EQ(RunTool(args({"list", dir_ / "a.dat"}), &listing), 0);
        EXPECT_NE(listing.find("_Open.scr"), std::string::npos);
        // The listing shows the size right-aligned in ten columns, then two spaces, then the name.
        EXPECT_NE(listing.find("       100  bg.bmp"), std::string::npos) << listing;

        // The output folder is removed first, so each pass proves that extract creates it.
        std::filesystem::remove_all(dir_ / "out");
        ASSERT_EQ(RunTool(args({"extract", dir_ / "a.dat", dir_ / "out"})), 0);
        EXPECT_EQ(ReadFile(dir_ / "out/bg.bmp"), std::string(100, '\x01'));
        EXPECT_EQ(ReadFile(dir_ / "out/_Open.scr"), "Nhello\r\n");
        // An empty entry still produces a file.
        EXPECT_TRUE(std::filesystem::exists(dir_ / "out/empty.wav"));
    }
    // The wrong table kind or key is refused rather than listed as garbage.
    EXPECT_NE(RunTool({"list", dir_ / "a.dat"}), 0);  // a.dat is plain now
    // --key takes hex bytes, with spaces here and without them below. 0102G3 is not hex, so it is
    // refused.
    ASSERT_EQ(RunTool({"create", "--key", "01 02 03", dir_ / "k.dat", dir_ / "bg.bmp"}), 0);
    Archive arc;
    // This Open overload takes the key directly instead of the configured one.
    ASSERT_TRUE(arc.Open((dir_ / "k.dat").c_str(), std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(arc.Find("cg\\bg.bmp"));
    EXPECT_EQ(RunTool({"list", "--key", "010203", dir_ / "k.dat"}), 0);
    EXPECT_NE(RunTool({"list", "--key", "0102G3", dir_ / "k.dat"}), 0);
    // --config reads the same ArchiveKey setting that the engine reads.
    WriteFile(dir_ / "game.cfg", "ArchiveKey = 01 02 03\n");
    EXPECT_EQ(RunTool({"list", "--config", dir_ / "game.cfg", dir_ / "k.dat"}), 0);
}

TEST_F(PackTool, JapaneseNamesAndDotsInsideNamesArePackedAndExtracted) {
    // Second bytes 0x5C (表, ソ, 能, 予) are parts of their characters, not separators; ".." inside a
    // name is no path component.
    const std::vector<std::string> names = {"表紙.bmp", "ソラ.scr", "能力.wav", "予告.scr", "a..b.scr", "..x"};
    std::vector<std::string> args = {"create", dir_ / "jp.dat"};
    for (size_t i = 0; i < names.size(); ++i) {
        WriteFile(dir_ / names[i], "data " + std::to_string(i));
        args.push_back(dir_ / names[i]);
    }
    ASSERT_EQ(RunTool(args), 0);
    Archive arc;
    ASSERT_TRUE(arc.Open((dir_ / "jp.dat").c_str(), true));
    std::vector<uint8_t> data;
    // Archive names are stored as CP932 bytes, so the UTF-8 lookup path is converted first.
    ASSERT_TRUE(arc.Read(lumeno::platform::ToCp932("scr\\ソラ.scr").c_str(), &data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "data 1");
    ASSERT_EQ(RunTool({"extract", dir_ / "jp.dat", dir_ / "out"}), 0);
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(ReadFile(dir_ / ("out/" + names[i])), "data " + std::to_string(i));
}

TEST_F(PackTool, RefusesBadNamesAndArchives) {
    WriteFile(dir_ / "abcdefghijklmnopqrstuvwx", "x");  // 24 bytes
    EXPECT_NE(RunTool({"create", dir_ / "bad.dat", dir_ / "abcdefghijklmnopqrstuvwx"}), 0);
    EXPECT_NE(RunTool({"create", dir_ / "bad.dat", dir_ / "missing"}), 0);
    // A failed create leaves no archive behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "bad.dat"));

    // Hostile archives: names that leave the folder, data outside the file. Nothing is written.
    for (const char* bad : {"../evil", "..", "a\\b", "\x95"}) {
        SCOPED_TRACE(bad);
        // BuildArchiveRaw writes names that the writer would refuse, which gives a hostile archive
        // to extract.
        std::vector<uint8_t> escape = lumeno::pack::BuildArchiveRaw({{"ok", {'1'}}, {bad, {'2'}}}, {});
        ASSERT_TRUE(lumeno::pack::WriteWholeFile(dir_ / "escape.dat", escape));
        EXPECT_NE(RunTool({"extract", "--plain", dir_ / "escape.dat", dir_ / "x/y"}), 0);
        EXPECT_FALSE(std::filesystem::exists(dir_ / "x/evil"));
        // Even the valid entry ok is missing, so nothing is extracted when any name is bad.
        EXPECT_FALSE(std::filesystem::exists(dir_ / "x/y/ok"));
    }

    std::vector<uint8_t> outside = lumeno::pack::BuildArchiveRaw({{"ok", {'1'}}}, {});
    // Byte 20 is the low byte of entry 0's size, after the 16-byte header and the 4-byte offset.
    // It turns a size of 1 into 255.
    outside[16 + 4] = 0xFF;  // size far past the end
    ASSERT_TRUE(lumeno::pack::WriteWholeFile(dir_ / "outside.dat", outside));
    EXPECT_NE(RunTool({"list", "--plain", dir_ / "outside.dat"}), 0);
    EXPECT_NE(RunTool({"extract", "--plain", dir_ / "outside.dat", dir_ / "o"}), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "o/ok"));

    // Three bytes, shorter than the 16-byte header.
    WriteFile(dir_ / "short.dat", "\x05\x00\x00");
    EXPECT_NE(RunTool({"list", "--plain", dir_ / "short.dat"}), 0);
}

TEST_F(PackTool, ScrambleScript) {
    const std::string plain = "N;comment\r\nmes \"\x82\xa0\"\r\n";
    WriteFile(dir_ / "in.scr", plain);
    // The test unscrambles the output with lumeno::ArchiveKey(), so the tool is expected to use
    // that same key.
    ASSERT_EQ(RunTool({"scramble-script", dir_ / "in.scr", dir_ / "out.scr"}), 0);
    std::string scrambled = ReadFile(dir_ / "out.scr");
    ASSERT_EQ(scrambled.size(), plain.size());
    EXPECT_EQ(scrambled[0], 'X');
    EXPECT_NE(scrambled.substr(1), plain.substr(1));
    std::vector<uint8_t> text(scrambled.begin(), scrambled.end());
    ASSERT_TRUE(lumeno::UnscrambleScript(&text, lumeno::ArchiveKey()));
    EXPECT_EQ(std::string(text.begin(), text.end()), plain);
    // A file that already carries the scrambled marker is refused.
    EXPECT_NE(RunTool({"scramble-script", dir_ / "out.scr", dir_ / "twice.scr"}), 0);
    ASSERT_EQ(RunTool({"unscramble-script", dir_ / "out.scr", dir_ / "back.scr"}), 0);
    EXPECT_EQ(ReadFile(dir_ / "back.scr"), plain);
}
