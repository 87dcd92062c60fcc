#include "platform/files.h"

#include "platform/encoding.h"
#include "platform/host.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace lumeno::platform {
namespace {

bool Exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` ignoring ASCII case, or "" when none does.
std::string FindInFolder(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return "";
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

}  // namespace

bool ValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

std::string MapPath(std::string_view windowsPath) {
    // The engine's names are CP932; the file system's are UTF-8. A name that is not UTF-8 already is
    // converted (CP932 text with non-ASCII characters is practically never valid UTF-8).
    std::string p = ValidUtf8(windowsPath) ? std::string(windowsPath) : ToUtf8(windowsPath);
    for (auto& c : p)
        if (c == '\\') c = '/';
    if (p.empty() || Exists(p)) return p;
    // Walk the components, fixing the case of each one that does not exist as written.
    std::string out;
    size_t i = 0;
    if (p[0] == '/') {
        out = "/";
        i = 1;
    }
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string comp = p.substr(i, j - i);
        if (!comp.empty()) {
            std::string candidate = out + comp;
            if (!Exists(candidate)) {
                std::string real = (comp == "." || comp == "..") ? "" : FindInFolder(out.empty() ? "." : out, comp);
                if (real.empty()) return p;  // nothing matches: the name as given
                candidate = out + real;
            }
            out = candidate;
        }
        if (j < p.size()) out += '/';
        i = j + 1;
    }
    return out;
}

bool PathExists(std::string_view windowsPath) { return Exists(MapPath(windowsPath)); }

bool ChangeDirectory(const std::string& dir) { return dir.empty() || ::chdir(dir.c_str()) == 0; }

namespace {

// A folder only this user can reach: a real folder (not a link), owned by us, mode 0700.
bool PrivateFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// The folder `path`, made with mode 0700 when missing; true when it is a private folder of ours
// (checked with lstat after the mkdir, so a link or another user's folder never passes).
bool TakePrivateFolder(const std::string& path) {
    if (PrivateFolder(path)) return true;
    ::mkdir(path.c_str(), 0700);
    struct stat st;
    // made by us a moment ago, or left by an earlier run of ours with a wider mode
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) ::chmod(path.c_str(), 0700);
    return PrivateFolder(path);
}

}  // namespace

std::string RuntimeDir() {
    const char* r = std::getenv("XDG_RUNTIME_DIR");
    if (r && *r == '/') {
        struct stat st;
        if (::stat(r, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) return r;
    }
    // Without one, a folder of our own inside the temporary folder, named with the user id: a shared
    // temporary folder holds the locks of every user, and one user's file must never stand for
    // another's.
    const char* t = std::getenv("TMPDIR");
    std::string base = t && *t == '/' ? t : "/tmp";
    std::string own = base + "/lumeno-" + std::to_string(::geteuid());
    if (TakePrivateFolder(own)) return own;
    // Taken by someone else (anyone may make that name in a shared folder): no lock can be trusted
    // there, and one user must not be able to stop another's game. A folder under the user's home
    // serves instead.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string base2 = cache && *cache == '/' ? cache : home && *home == '/' ? std::string(home) + "/.cache" : "";
    if (base2.empty()) return "";
    ::mkdir(base2.c_str(), 0700);
    std::string fallback = base2 + "/lumeno-" + std::to_string(::geteuid());
    if (!TakePrivateFolder(fallback)) return "";
    LogVerbose("lock folder " + own + " belongs to another user or is open to others; using " + fallback);
    return fallback;
}

}  // namespace lumeno::platform
