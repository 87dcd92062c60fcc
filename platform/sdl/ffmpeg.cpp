/*
 * Loads FFmpeg's five shared libraries at run time and fills an AvApi with a pointer for each
 * function that LUMENO_AV_FUNCS names, so the rest of the platform layer calls FFmpeg only through
 * Av(). Av() loads once and keeps the result, whether it succeeded or not. UnloadAv closes the
 * libraries and clears that result, so the next Av() loads them again. AvError turns an FFmpeg
 * error code into text through the loaded av_strerror.
 */
#include "platform/sdl/ffmpeg.h"

#include <dlfcn.h>

#include <cstring>

namespace lumeno::platform::ffmpeg {

namespace {

// Each soname carries the major version of the headers this was compiled against, so only a
// library with the same ABI major is accepted. The first library that fails to open ends the load,
// and ok stays false.
AvApi Load() {
    AvApi a;
    struct Lib {
        const char* key;
        std::string soname;
        void* handle;
    } libs[] = {
        {"avutil", "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), nullptr},
        {"avcodec", "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), nullptr},
        {"avformat", "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), nullptr},
        {"swscale", "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR), nullptr},
        {"swresample", "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR), nullptr},
    };
    int n = 0;
    for (auto& l : libs) {
        l.handle = dlopen(l.soname.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!l.handle) {
            a.error = "cannot load " + l.soname;
            return a;
        }
        a.handles[n++] = l.handle;
    }
    auto find = [&](const char* key, const char* name) -> void* {
        for (auto& l : libs)
            if (std::strcmp(l.key, key) == 0) return dlsym(l.handle, name);
        return nullptr;
    };
    bool all = true;
#define LUMENO_AV_LOAD(lib, f)                             \
    a.f = reinterpret_cast<decltype(a.f)>(find(#lib, #f)); \
    if (!a.f) {                                            \
        all = false;                                       \
        if (a.error.empty()) a.error = "missing " #f;      \
    }
    LUMENO_AV_FUNCS(LUMENO_AV_LOAD)
#undef LUMENO_AV_LOAD
    a.ok = all;
    return a;
}

AvApi g_api;
bool g_loaded = false;

}  // namespace

// A failed load is kept as well: later calls return the same error without retrying until UnloadAv
// resets g_loaded.
const AvApi& Av() {
    if (!g_loaded) {
        g_api = Load();
        g_loaded = true;
    }
    return g_api;
}

// RTLD_NOLOAD pins those libraries only if FFmpeg already brought them in, and RTLD_NODELETE keeps
// them mapped past the dlclose calls below.
void UnloadAv() {
    if (!g_loaded) return;
    // Libraries that FFmpeg brings in and that allocate when they are loaded, never to free it, stay:
    // otherwise every movie would leave that behind once more.
    for (const char* keep : {"libpixman-1.so.0", "libgomp.so.1"}) dlopen(keep, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // In the reverse order of loading: each library after those that use it.
    for (int i = 4; i >= 0; --i)
        if (g_api.handles[i]) dlclose(g_api.handles[i]);
    // With every pointer and handle cleared and g_loaded false, the next Av() loads afresh.
    g_api = AvApi();
    g_loaded = false;
}

std::string AvError(int code) {
    // The zeroed buffer still gives a terminated string if av_strerror writes nothing.
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    Av().av_strerror(code, buf, sizeof buf);
    return buf;
}

}  // namespace lumeno::platform::ffmpeg
