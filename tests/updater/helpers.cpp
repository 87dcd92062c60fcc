/*
 * Support for the updater tests: scratch folders under /tmp that the global g_scratch deletes at
 * normal exit, whole-file read and write, reproducible pseudo-random bytes, and child processes.
 * IsolateEnvironment points XDG_RUNTIME_DIR and XDG_CONFIG_HOME at new scratch folders. RunProgram
 * and LockHolder::Start pass environ to posix_spawn, so children started afterwards see those
 * values. LockHolder::Start launches the headless engine on a game that sleeps, then polls
 * /proc/locks until an flock on the engine's lock file appears; Stop kills and reaps it.
 */
#include "helpers.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/resources/instance_lock.h"
#include "platform/file.h"
#include "platform/files.h"
#include "tests/support/engine_run.h"
#include "tests/support/posix.h"
#include "tools/lib/archive_writer.h"

extern char** environ;

namespace updtest {

namespace {

// Scratch folders are removed when the test program ends (lock-holding children are killed and
// never get here).
struct Scratch {
    std::vector<std::string> dirs;
    ~Scratch() {
        // Errors from remove_all go into ec and are ignored, so a folder that is already gone does
        // not throw during exit.
        std::error_code ec;
        for (const auto& d : dirs) std::filesystem::remove_all(d, ec);
    }
};
Scratch g_scratch;

}  // namespace

std::string MakeTempDir() {
    char tmpl[] = "/tmp/lumeno-upd-XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    // mkdtemp replaces the XXXXXX in tmpl in place; on failure the caller gets an empty string and
    // nothing is recorded for removal.
    if (!d) return std::string();
    g_scratch.dirs.push_back(d);
    return d;
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool FileExists(const std::string& path) {
    return lumeno::platform::GetPathInfo(path, false).exists;
}

std::string Bytes(size_t size, unsigned seed) {
    std::string s(size, '\0');
    // The seed is mixed into a fixed start value, then each byte is the low byte of the state
    // after one xorshift step (shifts 13, 17, 5), so equal seeds give equal strings.
    uint32_t x = 2463534242u ^ (seed * 2654435761u);
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return s;
}

void IsolateEnvironment() {
    ::setenv("XDG_RUNTIME_DIR", MakeTempDir().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", MakeTempDir().c_str(), 1);
}

int RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawn does not search PATH, so args[0] must be a path to the program.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // A child ended by a signal yields -1 rather than an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// Whether some process holds an flock on the lock file (read from /proc/locks; probing with a lock
// of our own could make a starting engine think another copy runs).
bool LockFileHeld() {
    std::string path = lumeno::platform::RuntimeDir() + "/" + kEngineMutexName + ".lock";
    lumeno::platform::PathInfo st = lumeno::platform::GetPathInfo(path);
    if (!st.exists) return false;
    std::ifstream locks("/proc/locks");
    // Lines of /proc/locks name the file as major:minor:inode, so the inode is searched with a
    // leading colon and a trailing space; for inode 1234 the pattern ":1234 " does not match
    // ":12345 ".
    std::string line, inode = ":" + std::to_string(st.inode) + " ";
    while (std::getline(locks, line))
        if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos) return true;
    return false;
}

}  // namespace

bool LockHolder::Start() {
    Stop();
    // A game whose first script sleeps for a day.
    std::string engine = std::string(LUMENO_BIN_DIR) + "/lumeno";
    std::string game = lumeno::testing::MakeGame("lock_holder", "sleep 86400\n").string();
    std::vector<std::string> args = {engine, "--headless", game, "EnterTestView"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << engine;
        return false;
    }
    pid_ = pid;
    // The engine takes the lock during its start-up; a sanitizer build starts slowly.
    for (int i = 0; i < 800 && !LockFileHeld(); ++i) {
        int status;
        // With WNOHANG the call returns the pid only if the child has already exited; it is then
        // reaped, so pid_ is cleared and Stop does nothing.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            ADD_FAILURE() << "the engine ended before it held its lock";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // After 800 polls of 25 ms, the 20 seconds named below, the lock is checked once more before
    // the child is killed.
    if (!LockFileHeld()) {
        Stop();
        ADD_FAILURE() << "the engine did not hold its lock within 20 seconds";
        return false;
    }
    return true;
}

void LockHolder::Stop() {
    // SIGKILL cannot be caught, and the waitpid that follows reaps the child so no zombie remains;
    // resetting pid_ makes later calls and the destructor do nothing.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status;
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

}  // namespace updtest
