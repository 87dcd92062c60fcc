/*
 * Fakes user input for tests by pushing SDL events into SDL's event queue. Close clicks, key taps,
 * pad buttons and axis moves are built as zeroed SDL_Event structs with only the fields they need
 * set; where the main window exists its id is filled in. StartCloseGuard pushes the close click
 * later, from an SDL timer. The pad functions map the engine's PadButton and PadAxis indexes onto
 * SDL controller values through fixed tables.
 */
#include "platform/testing/window_events.h"

#include "platform/pad.h"
#include "platform/sdl/sdl_internal.h"

namespace lumeno::platform {

void PushWindowCloseClick() {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // Without a main window the events carry window id 0.
    close.window.windowID = sdl::Window() ? SDL_GetWindowID(sdl::Window()) : 0;
    SDL_PushEvent(&close);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

int StartCloseGuard(int ms) {
    // The timer subsystem is started only if it is not running yet. If starting it fails, 0 is
    // returned, which is not a timer id.
    if (!SDL_WasInit(SDL_INIT_TIMER) && SDL_InitSubSystem(SDL_INIT_TIMER) != 0) return 0;
    return SDL_AddTimer(
        Uint32(ms),
        [](Uint32, void*) -> Uint32 {
            PushWindowCloseClick();
            // Returning 0 stops the timer after one call, so the guard fires only once.
            return 0;
        },
        nullptr);
}

void StopCloseGuard(int id) { SDL_RemoveTimer(SDL_TimerID(id)); }

void WarpPointer(int x, int y) {
    // Without a main window this does nothing.
    if (sdl::Window()) SDL_WarpMouseInWindow(sdl::Window(), x, y);
}

namespace {

void PushScancodeTap(int scancode) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_Scancode(scancode);
    // The key's sym is looked up from the scancode under the current keyboard layout.
    e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
    e.key.windowID = sdl::Window() ? SDL_GetWindowID(sdl::Window()) : 0;
    SDL_PushEvent(&e);
    // The same struct is reused, so the release carries the same key and window as the press.
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

}  // namespace

// SDL's scancodes for A to Z are consecutive, so 'c' becomes SDL_SCANCODE_A + 2.
void PushKeyTap(char letter) { PushScancodeTap(SDL_SCANCODE_A + (letter - 'a')); }

// An unknown name gives SDL_SCANCODE_UNKNOWN, which is then tapped.
void PushNamedKeyTap(const char* name) { PushScancodeTap(SDL_GetScancodeFromName(name)); }

void PushPadPress(int padButton) {
    static const SDL_GameControllerButton kButtons[PadButtonCount] = {
        SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,          SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_GUIDE,
        SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK,
        SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_DPAD_UP,
        SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_DPAD_LEFT,  SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
    // Indexes outside the table push nothing. The event's controller id stays 0 from the zero
    // initialisation.
    if (padButton < 0 || padButton >= PadButtonCount) return;
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = Uint8(kButtons[padButton]);
    e.cbutton.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    e.type = SDL_CONTROLLERBUTTONUP;
    e.cbutton.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

void PushPadAxis(int padAxis, int value) {
    static const SDL_GameControllerAxis kAxes[PadAxisCount] = {
        SDL_CONTROLLER_AXIS_LEFTX,       SDL_CONTROLLER_AXIS_LEFTY,       SDL_CONTROLLER_AXIS_RIGHTX,
        SDL_CONTROLLER_AXIS_RIGHTY,      SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
    if (padAxis < 0 || padAxis >= PadAxisCount) return;
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = Uint8(kAxes[padAxis]);
    // The value is narrowed to Sint16, so it should lie in -32768..32767.
    e.caxis.value = Sint16(value);
    SDL_PushEvent(&e);
}

}  // namespace lumeno::platform
