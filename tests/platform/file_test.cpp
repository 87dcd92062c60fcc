// platform::File and the atomic replace that keeps save data safe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/file.h"
#include "tests/support/posix.h"

namespace fs = std::filesystem;
using namespace lumeno::platform;

namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempFolder((fs::temp_directory_path() / "lumeno-file-XXXXXX").string());
        ASSERT_FALSE(dir_.empty());
        target_ = dir_ + "/Save001.dat";
        std::ofstream(target_, std::ios::binary) << "old save";
    }
    void TearDown() override { RemoveTree(dir_); }
    std::string dir_, target_;
};

TEST_F(FileTest, ReplaceWritesNewContentsAndLeavesNoTemporary) {
    const std::string data = "new save data";
    ASSERT_TRUE(ReplaceFile(target_, data.data(), data.size()));
    EXPECT_EQ(Slurp(target_), data);
    EXPECT_FALSE(fs::exists(TemporaryNameFor(target_)));
    // A file that did not exist yet, and an empty one.
    ASSERT_TRUE(ReplaceFile(dir_ + "/fresh.dat", nullptr, 0));
    EXPECT_TRUE(fs::exists(dir_ + "/fresh.dat"));
    EXPECT_EQ(fs::file_size(dir_ + "/fresh.dat"), 0u);
}

TEST_F(FileTest, ReplaceIntoMissingFolderFailsCleanly) {
    EXPECT_FALSE(ReplaceFile(dir_ + "/no/such/Save001.dat", "x", 1));
    EXPECT_EQ(Slurp(target_), "old save");
}

// A process that dies after writing the temporary and before the rename (a crash, a power cut, a
// kill) must leave the previous save as it was.
TEST_F(FileTest, CrashBetweenWriteAndRenameKeepsOldFile) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string data = "half-done new save";
        _exit(WriteTemporary(target_, data.data(), data.size()) ? 0 : 1);  // dies before CommitTemporary
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Slurp(target_), "old save");
    EXPECT_EQ(Slurp(TemporaryNameFor(target_)), "half-done new save");
    // The next save goes through and takes the stale temporary with it.
    ASSERT_TRUE(ReplaceFile(target_, "next", 4));
    EXPECT_EQ(Slurp(target_), "next");
    EXPECT_FALSE(fs::exists(TemporaryNameFor(target_)));
}

TEST_F(FileTest, PositionalReadsAndWritesLeaveThePositionAlone) {
    File f;
    ASSERT_TRUE(f.Open(target_, FileMode::ReadWriteCreate));
    EXPECT_EQ(f.Size(), 8);
    EXPECT_EQ(f.WriteAt("NEW", 3, 0), 3u);
    char buf[4] = {};
    EXPECT_EQ(f.ReadAt(buf, 4, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "save");
    EXPECT_EQ(f.ReadAt(buf, 4, 6), 2u);  // short at the end
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_EQ(f.Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "NEW");
    EXPECT_EQ(f.Tell(), 3);
    EXPECT_TRUE(f.SetTimes(1000000000));
    int64_t t = 0;
    EXPECT_TRUE(f.GetModifiedTime(&t));
    EXPECT_EQ(t, 1000000000);
    // Folders and missing files do not open.
    EXPECT_FALSE(f.Open(dir_, FileMode::Read));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.Open(dir_ + "/missing", FileMode::Read));
}

}  // namespace
