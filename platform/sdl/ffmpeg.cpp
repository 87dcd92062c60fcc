#include "platform/sdl/ffmpeg.h"

#include <dlfcn.h>

#include <cstring>

namespace lumeno::platform::ffmpeg {

const AvApi& Av() {
    static AvApi api = [] {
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
        for (auto& l : libs) {
            l.handle = dlopen(l.soname.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!l.handle) {
                a.error = "cannot load " + l.soname;
                return a;
            }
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
    }();
    return api;
}

std::string AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    Av().av_strerror(code, buf, sizeof buf);
    return buf;
}

}  // namespace lumeno::platform::ffmpeg
