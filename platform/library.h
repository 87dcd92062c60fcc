#pragma once
// Shared libraries loaded at run time, for optional codecs that a program should not need at start.
namespace lumeno::platform {

// The library's handle, or null when it cannot be loaded. Loaded libraries stay for the whole run.
void* LoadSharedLibrary(const char* soname);
// The named function or object of a loaded library, or null.
void* FindLibrarySymbol(void* library, const char* name);

}  // namespace lumeno::platform
