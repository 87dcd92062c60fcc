#include "platform/shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace lumeno::platform {

bool ShellOpen(const std::string& target) {
    // An argument vector, never a shell: the target cannot become a command.
    const char* argv[] = {"xdg-open", target.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
    return true;  // xdg-open detaches; its exit status is not waited for
}

std::vector<std::string> OpticalDrives() {
    std::vector<std::string> out;
    std::ifstream f("/proc/self/mounts");
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string dev, mnt, type;
        in >> dev >> mnt >> type;
        if (type == "iso9660" || type == "udf") {
            // mount points escape spaces as \040
            std::string m;
            for (size_t i = 0; i < mnt.size(); ++i) {
                if (mnt[i] == '\\' && i + 3 < mnt.size()) {
                    m += char(std::stoi(mnt.substr(i + 1, 3), nullptr, 8));
                    i += 3;
                } else {
                    m += mnt[i];
                }
            }
            if (m.empty() || m.back() != '/') m += '/';
            out.push_back(m);
        }
    }
    return out;
}

}  // namespace lumeno::platform
