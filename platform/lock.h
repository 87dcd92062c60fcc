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

}  // namespace lumeno::platform
