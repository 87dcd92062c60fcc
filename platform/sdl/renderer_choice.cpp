// Which SDL renderer draws the window. An OpenGL renderer that SDL calls accelerated may still be a
// software rasteriser (Mesa's llvmpipe, softpipe or swrast on a machine without a GPU): it then
// costs several times what our own composition does, so the window takes SDL's software renderer,
// which draws straight into the window's surface and shows it through shared memory on X11, and the
// engine composes in software. LUMENO_RENDERER=accelerated or =software forces one or the other.
//
// Finding out costs: an OpenGL renderer loads the GL driver, and Mesa's software rasteriser brings
// LLVM with it (a third of a second and some 60 MB that stay mapped after the renderer is gone).
// A machine with no GPU device at all cannot have a hardware renderer, so there it is not tried.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/host.h"
#include "platform/sdl/sdl_internal.h"

namespace lumeno::platform::sdl {
namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// The GL_RENDERER string of the renderer's context ("" when it is not an OpenGL renderer).
std::string GlRendererName(const SDL_RendererInfo& info) {
    if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return "";
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return "";
    const unsigned char* name = getString(0x1F01);  // GL_RENDERER
    return name ? reinterpret_cast<const char*>(name) : "";
}

void Note(const std::string& text) {
    if (Options().verbose) LogVerbose("renderer: " + text);
}

// Device nodes through which a GL driver reaches a GPU: the kernel's DRM nodes, NVIDIA's own
// driver, and the GPU of a Windows host under WSL.
bool HasGpuDevice() {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const char* node : {"/dev/nvidiactl", "/dev/dxg"})
        if (fs::exists(node, ec)) return true;
    for (auto it = fs::directory_iterator("/dev/dri", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
    }
    return false;
}

}  // namespace

bool IsSoftwareRasteriser(const std::string& glRenderer) {
    std::string n = Lower(glRenderer);
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (n.find(soft) != std::string::npos) return true;
    return false;
}

SDL_Renderer* CreateWindowRenderer(SDL_Window* window) {
    const char* forced = std::getenv("LUMENO_RENDERER");
    const std::string force = forced ? Lower(forced) : "";
    SDL_Renderer* r = nullptr;
    if (force.empty() && !HasGpuDevice()) {
        Note("no GPU device (/dev/dri, /dev/nvidiactl, /dev/dxg): software composition through the window surface");
    } else if (force != "software") {
        r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        if (r) {
            SDL_RendererInfo info{};
            SDL_GetRendererInfo(r, &info);
            const std::string gl = GlRendererName(info);
            const bool accelerated = (info.flags & SDL_RENDERER_ACCELERATED) != 0;
            if (force == "accelerated") {
                Note(std::string(info.name ? info.name : "?") + " " + gl + ", kept as asked (LUMENO_RENDERER)");
                return r;
            }
            if (accelerated && !IsSoftwareRasteriser(gl)) {
                Note(std::string(info.name ? info.name : "?") + (gl.empty() ? "" : " (" + gl + ")") +
                     ": accelerated path");
                return r;
            }
            Note(std::string(info.name ? info.name : "?") + (gl.empty() ? "" : " (" + gl + ")") +
                 (accelerated ? " rasterises in software" : " is not accelerated") +
                 ": software composition through the window surface");
            SDL_DestroyRenderer(r);
            r = nullptr;
        }
    } else {
        Note("software composition through the window surface, as asked (LUMENO_RENDERER)");
    }
    // Without this SDL would back the window surface with a texture of the GL renderer we just
    // turned down, instead of the X11 shared-memory image.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

}  // namespace lumeno::platform::sdl
