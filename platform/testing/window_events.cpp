#include "platform/testing/window_events.h"

#include "platform/sdl/sdl_internal.h"

namespace lumeno::platform {

void PushWindowCloseClick() {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = sdl::Window() ? SDL_GetWindowID(sdl::Window()) : 0;
    SDL_PushEvent(&close);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

}  // namespace lumeno::platform
