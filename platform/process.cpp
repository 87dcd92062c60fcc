#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

extern char** environ;

namespace lumeno::platform {

namespace {

std::vector<pid_t>& Started() {
    static std::vector<pid_t> pids;
    return pids;
}

// Collects the programs started earlier that have ended, so none stays behind as a zombie.
void CollectEnded() {
    auto& pids = Started();
    pids.erase(std::remove_if(pids.begin(), pids.end(), [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; }),
               pids.end());
}

}  // namespace

bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
    CollectEnded();
    if (program.empty()) return false;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp reports a program that cannot be run (missing, not executable) as its result.
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    Started().push_back(pid);
    return true;
}

}  // namespace lumeno::platform
