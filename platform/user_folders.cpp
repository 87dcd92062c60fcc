/*
 * Finds or makes the user's configuration folder, and reads the wall clock and formats it in local
 * time.
 */
#include "platform/user_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace lumeno::platform {

std::string UserConfigFolder(bool make) {
    const char* x = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is to be ignored, as the base-directory rules say.
    std::string base = x && x[0] == '/' ? std::string(x) : std::string(home && *home ? home : "/tmp") + "/.config";
    std::string dir = base + "/lumeno";
    if (!make) return dir;
    // Makes each prefix ending before a '/', and then the full path. For /home/u/.config/lumeno
    // that is /home, /home/u, /home/u/.config, then the whole path. Starting at 1 skips the empty
    // prefix before the root.
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '/') continue;
        if (::mkdir(dir.substr(0, i).c_str(), 0700) != 0 && errno != EEXIST) return "";
    }
    struct stat st;
    // An existing path counts as EEXIST, so this checks that the result really is a folder.
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : "";
}

int64_t WallClockSeconds() { return int64_t(std::time(nullptr)); }

std::string LocalDateText(int64_t seconds) {
    std::time_t t = std::time_t(seconds);
    std::tm tm{};
    // Returns "?" when the seconds cannot be turned into local time.
    if (!localtime_r(&t, &tm)) return "?";
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

}  // namespace lumeno::platform
