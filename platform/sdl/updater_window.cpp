#include "platform/updater_window.h"

#include "platform/sdl/sdl_internal.h"

namespace lumeno::platform {

void SetWindowClientSize(int width, int height) {
    SDL_Window* w = sdl::Window();
    if (!w) return;
    SDL_SetWindowSize(w, width, height);
    SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

}  // namespace lumeno::platform
