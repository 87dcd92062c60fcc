#include "engine/resources/instance_lock.h"

bool InstanceLock::OpenOrCreate(const char* name) {
    if (!name || !*name) return false;
    // The name exists already when this object holds it; that holder stays as it is.
    if (lock_.Held()) return false;
    return lock_.Acquire(name);
}

void InstanceLock::Close() { lock_.Close(); }
