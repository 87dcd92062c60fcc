#include "engine/resources/instance_lock.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/temp_dir.h"
#include "tests/support/posix.h"

namespace {

// Each test gets its own runtime folder, so that a running engine on this machine does not interfere.
class CMutexTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    }
    void TearDown() override {
        if (had_) setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
    }
    TempDir dir_;
    bool had_ = false;
    std::string old_;
};

// A second process that tries the lock, reports the result through a pipe, and (when it got it)
// keeps holding it until the parent closes the other pipe.
struct Child {
    pid_t pid = -1;
    int result = -1;   // read end: one byte, '1' when it got the lock
    int release = -1;  // write end: closing it lets the child exit
};

Child StartChild(const char* name) {
    int up[2], down[2];
    EXPECT_EQ(pipe(up), 0);
    EXPECT_EQ(pipe(down), 0);
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        close(up[0]);
        close(down[1]);
        InstanceLock m;
        char got = m.OpenOrCreate(name) ? '1' : '0';
        if (write(up[1], &got, 1) != 1) _exit(3);
        char dummy;
        while (read(down[0], &dummy, 1) > 0) {
        }
        _exit(0);
    }
    close(up[1]);
    close(down[0]);
    c.result = up[0];
    c.release = down[1];
    return c;
}

bool ChildGotLock(Child& c) {
    char got = 0;
    EXPECT_EQ(read(c.result, &got, 1), 1);
    return got == '1';
}

void StopChild(Child& c) {
    close(c.release);
    close(c.result);
    int status = 0;
    waitpid(c.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

TEST_F(CMutexTest, HeldAcrossProcesses) {
    // Another process holds the engine's name: this one is refused until it exits.
    Child holder = StartChild(kEngineMutexName);
    ASSERT_TRUE(ChildGotLock(holder));
    InstanceLock m;
    EXPECT_FALSE(m.OpenOrCreate(kEngineMutexName));
    EXPECT_FALSE(m.Held());
    EXPECT_TRUE(m.OpenOrCreate("OTHER_NAME"));  // names are independent
    m.Close();
    StopChild(holder);
    EXPECT_TRUE(m.OpenOrCreate(kEngineMutexName));

    // Now this process holds it: a second process is refused, and after Close it gets it.
    Child tester = StartChild(kEngineMutexName);
    EXPECT_FALSE(ChildGotLock(tester));
    StopChild(tester);
    InstanceLock second;
    EXPECT_FALSE(second.OpenOrCreate(kEngineMutexName));  // also a second holder in the same process
    EXPECT_FALSE(m.OpenOrCreate(kEngineMutexName));       // the name exists already
    EXPECT_TRUE(m.Held());                                // and the first hold stays
    m.Close();
    Child after = StartChild(kEngineMutexName);
    EXPECT_TRUE(ChildGotLock(after));
    StopChild(after);
}
