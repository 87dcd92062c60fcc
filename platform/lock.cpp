#include "platform/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace lumeno::platform {

namespace {

// The file of a lock (or of its request) in the runtime folder; empty without one. Only letters,
// digits, '_' and '-' reach the file name, so a name cannot point elsewhere.
std::string LockPath(const std::string& name, const char* suffix) {
    std::string safe;
    for (char c : name) safe += (isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') ? c : '_';
    std::string dir = RuntimeDir();
    return dir.empty() ? std::string() : dir + "/" + safe + suffix;
}

}  // namespace

bool LeaveLockRequest(const std::string& name) {
    const std::string path = LockPath(name, ".request");
    if (path.empty()) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool TakeLockRequest(const std::string& name) {
    const std::string path = LockPath(name, ".request");
    struct stat st {};
    // only a plain file of our own counts; whatever else sits there is left alone
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
        return false;
    return ::unlink(path.c_str()) == 0;
}

bool NamedLock::Acquire(const std::string& name) {
    Close();
    std::string path = LockPath(name, ".lock");
    if (path.empty()) return false;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void NamedLock::Close() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace lumeno::platform
