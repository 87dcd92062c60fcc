/*
 * Wraps dlopen, with RTLD_NOW so unresolved symbols fail at load, and a null-tolerant dlsym.
 */
#include "platform/library.h"

#include <dlfcn.h>

namespace lumeno::platform {

void* LoadSharedLibrary(const char* soname) { return dlopen(soname, RTLD_NOW); }

void* FindLibrarySymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

}  // namespace lumeno::platform
