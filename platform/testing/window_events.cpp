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

int StartCloseGuard(int ms) {
    if (!SDL_WasInit(SDL_INIT_TIMER) && SDL_InitSubSystem(SDL_INIT_TIMER) != 0) return 0;
    return SDL_AddTimer(
        Uint32(ms),
        [](Uint32, void*) -> Uint32 {
            PushWindowCloseClick();
            return 0;
        },
        nullptr);
}

void StopCloseGuard(int id) { SDL_RemoveTimer(SDL_TimerID(id)); }

void PushKeyTap(char letter) {
    const int scancode = SDL_SCANCODE_A + (letter - 'a');
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_Scancode(scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
    e.key.windowID = sdl::Window() ? SDL_GetWindowID(sdl::Window()) : 0;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

}  // namespace lumeno::platform
