#pragma once
// InstanceLock: the named single-instance lock shared by the engine and the updater. Held for as long as the
// object holds it; a second holder of the same name (in any process) is refused.
#include "platform/lock.h"

// The name the engine holds for its whole run and the updater tests before writing.
constexpr const char* kEngineMutexName = "XXX_MUTEX_OBJECT";

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock() { Close(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True and held when nobody else holds the name; false when another holder exists (another copy
    // is running) or the lock cannot be made.
    bool OpenOrCreate(const char* name);
    void Close();
    bool Held() const { return lock_.Held(); }

private:
    lumeno::platform::NamedLock lock_;
};
