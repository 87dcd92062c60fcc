// Game controllers through SDL's controller layer: SDL's own mapping database, extended by a
// "gamecontrollerdb.txt" in the game folder when there is one; pads plugged in or out while the game
// runs are opened and closed as they come.
#include <map>

#include "platform/headless/input_script.h"
#include "platform/pad.h"
#include "platform/sdl/sdl_internal.h"

namespace lumeno::platform {
namespace {

// Open controllers keyed by joystick instance id; ready is set once the controller subsystem has
// started.
struct Pads {
    bool ready = false;
    std::map<SDL_JoystickID, SDL_GameController*> open;
};

// One shared instance for the process, made on first use.
Pads& P() {
    static Pads p;
    return p;
}

// Maps an SDL button to the engine's pad button, or -1 for buttons the engine does not use;
// TranslatePadEvent drops those.
int ButtonOf(uint8_t b) {
    switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return PadA;
    case SDL_CONTROLLER_BUTTON_B: return PadB;
    case SDL_CONTROLLER_BUTTON_X: return PadX;
    case SDL_CONTROLLER_BUTTON_Y: return PadY;
    case SDL_CONTROLLER_BUTTON_BACK: return PadBack;
    case SDL_CONTROLLER_BUTTON_GUIDE: return PadGuide;
    case SDL_CONTROLLER_BUTTON_START: return PadStart;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return PadLeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return PadRightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadLeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadRightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadDpUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadDpDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadDpLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadDpRight;
    default: return -1;
    }
}

int AxisOf(uint8_t a) {
    switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX: return AxisLeftX;
    case SDL_CONTROLLER_AXIS_LEFTY: return AxisLeftY;
    case SDL_CONTROLLER_AXIS_RIGHTX: return AxisRightX;
    case SDL_CONTROLLER_AXIS_RIGHTY: return AxisRightY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return AxisLeftTrigger;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return AxisRightTrigger;
    default: return -1;
    }
}

}  // namespace

namespace sdl {

void InitPads() {
    Pads& p = P();
    // Repeated calls do nothing once the subsystem has started; if it fails to start, ready stays
    // false and a later call tries again.
    if (p.ready) return;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    p.ready = true;
    // A missing file is the normal case: SDL's built-in database covers the common pads.
    SDL_GameControllerAddMappingsFromFile("gamecontrollerdb.txt");
    // Pads present at start-up arrive as "device added" events, which open them.
}

bool TranslatePadEvent(const SDL_Event& e, Event* ev) {
    Pads& p = P();
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
        // An added event carries a device index, but a removed event carries an instance id, which
        // is why the map is keyed by instance id.
        SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
        if (!c) return false;
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        // A controller that is already open is not counted twice: the extra handle is closed and
        // no second PadAdded is reported.
        if (p.open.count(id)) {
            SDL_GameControllerClose(c);
            return false;
        }
        p.open[id] = c;
        ev->type = Event::PadAdded;
        return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
        // Only pads opened here are closed and reported; removal events for any other pad are
        // ignored.
        auto it = p.open.find(e.cdevice.which);
        if (it == p.open.end()) return false;
        SDL_GameControllerClose(it->second);
        p.open.erase(it);
        ev->type = Event::PadRemoved;
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        int b = ButtonOf(e.cbutton.button);
        if (b < 0) return false;
        ev->type = e.type == SDL_CONTROLLERBUTTONDOWN ? Event::PadDown : Event::PadUp;
        ev->key = b;
        return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
        int a = AxisOf(e.caxis.axis);
        if (a < 0) return false;
        ev->type = Event::PadAxis;
        ev->key = a;
        // SDL's signed 16-bit axis value is passed unchanged: -32768 to 32767 for sticks, 0 to
        // 32767 for triggers.
        ev->value = e.caxis.value;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace sdl

bool PadConnected() {
    // Without a window, the answer comes from the input script instead of real pads.
    if (!sdl::Window()) return ScriptedPadSeen();
    return !P().open.empty();
}

void SetPointerHidden(bool hidden) {
    // Remembers the last state set, so SDL is called only when it changes; without a window
    // nothing is done.
    static bool isHidden = false;
    if (!sdl::Window() || hidden == isHidden) return;
    isHidden = hidden;
    SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
}

}  // namespace lumeno::platform
