#pragma once
// A named cross-process lock: a lock file named after the lock in the runtime folder, held with flock.
#include <string>

namespace lumeno::platform {

class NamedLock {
public:
    NamedLock() = default;
    ~NamedLock() { Close(); }
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;
    // True and held when no other process holds the name; false when another holder exists.
    bool Acquire(const std::string& name);
    void Close();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A second copy's request to the holder of a lock (bring your window forward): a file named after
// the lock beside it, in the runtime folder, which is the user's own. The request carries nothing but
// its existence, so nothing read from it can lead the holder astray.
bool LeaveLockRequest(const std::string& name);
// The holder's side: true once for each request left (the file is removed).
bool TakeLockRequest(const std::string& name);

}  // namespace lumeno::platform
