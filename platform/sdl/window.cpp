// The SDL window, presentation and event pump.
#include <cstring>

#include "platform/backend.h"
#include "platform/encoding.h"
#include "platform/events.h"
#include "platform/host.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/shell.h"
#include "platform/video.h"

namespace lumeno::platform {
namespace {

struct VideoState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* softTexture = nullptr;  // scene of the software path
    SDL_Texture* lastScene = nullptr;
    int lastShiftX = 0, lastShiftY = 0;
    bool accelerated = false;
    bool fullscreen = false;
    int fitMode = 0;
    int clientW = 1024, clientH = 600;
    bool active = true;
    // A click on the close button brings the window's close event and then, as it was the last
    // window, a quit event: one request, so the quit right after a close is not a second one.
    bool quitFollowsClose = false;
    bool closeKept = false;  // a close that ended a modal box, still to be served by the pump
    uint64_t windowGeneration = 0;
    uint64_t picturesShown = 0;
};

VideoState& V() {
    static VideoState v;
    return v;
}

int MapKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + (k - SDLK_F1);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (k - SDLK_KP_1);
    switch (k) {
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    default: return 0;
    }
}

int VkOfScancode(SDL_Scancode sc) { return MapKey(SDL_GetKeyFromScancode(sc)); }

void ToScene(int wx, int wy, int* sx, int* sy) {
    // window pixels -> scene pixels through the fit rectangle
    Rect r = GetFitRect();
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(V().renderer, &ow, &oh);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(V().window, &ww, &wh);
    double kx = ww ? double(ow) / ww : 1.0, ky = wh ? double(oh) / wh : 1.0;
    double px = wx * kx, py = wy * ky;
    *sx = r.w ? int((px - r.x) * 1024.0 / r.w) : wx;
    *sy = r.h ? int((py - r.y) * 600.0 / r.h) : wy;
}

void DrawScene(SDL_Texture* scene, int shiftX, int shiftY, bool present = true) {
    VideoState& v = V();
    ++v.windowGeneration;
    SDL_SetRenderTarget(v.renderer, nullptr);
    SDL_SetRenderDrawColor(v.renderer, 0, 0, 0, 255);
    SDL_RenderClear(v.renderer);
    if (scene) {
        Rect r = GetFitRect();
        SDL_Rect src{0, 0, 1024, 600};
        SDL_Rect dst{r.x + shiftX * r.w / 1024, r.y + shiftY * r.h / 600, r.w, r.h};
        SDL_RenderSetClipRect(v.renderer, nullptr);
        SDL_RenderCopy(v.renderer, scene, &src, &dst);
    }
    if (!present) return;
    sdl::DrawOverlays();
    SDL_RenderPresent(v.renderer);
}

}  // namespace

namespace sdl {
SDL_Window* Window() { return V().window; }
SDL_Renderer* Renderer() { return V().renderer; }
void ComposeLast() {
    if (V().renderer) DrawScene(V().lastScene, V().lastShiftX, V().lastShiftY, false);
}
}  // namespace sdl

void SetClientSize(int width, int height) {
    V().clientW = width;
    V().clientH = height;
}

namespace {

bool SdlCreateMainWindow(int clientWidth, int clientHeight, const std::string& titleCp932) {
    VideoState& v = V();
    if (v.window) return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    v.window = SDL_CreateWindow(ToUtf8(titleCp932).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                clientWidth, clientHeight, SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!v.window) return false;
    v.renderer = sdl::CreateWindowRenderer(v.window);
    if (!v.renderer) return false;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(v.renderer, &info);
    v.accelerated = (info.flags & SDL_RENDERER_ACCELERATED) && (info.flags & SDL_RENDERER_TARGETTEXTURE) &&
                    info.max_texture_width >= 2048 && info.max_texture_height >= 2048;
    v.softTexture = SDL_CreateTexture(v.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 1024, 600);
    SDL_DisableScreenSaver();
    return true;
}

}  // namespace

void DestroyMainWindow() {
    VideoState& v = V();
    if (v.softTexture) SDL_DestroyTexture(v.softTexture);
    if (v.renderer) SDL_DestroyRenderer(v.renderer);
    if (v.window) SDL_DestroyWindow(v.window);
    v.softTexture = nullptr;
    v.renderer = nullptr;
    v.window = nullptr;
    v.lastScene = nullptr;
}

bool HasMainWindow() { return V().window != nullptr; }

void SetWindowTitle(const std::string& titleCp932) {
    if (V().window) SDL_SetWindowTitle(V().window, ToUtf8(titleCp932).c_str());
}

namespace {

bool SdlAppActive() { return !V().window || V().active; }

DesktopMode SdlDesktopMode() {
    if (!V().window) return {1920, 1080, 32};
    SDL_DisplayMode m{};
    int idx = SDL_GetWindowDisplayIndex(V().window);
    if (SDL_GetDesktopDisplayMode(idx < 0 ? 0 : idx, &m) != 0) return {1920, 1080, 32};
    return {m.w, m.h, int(SDL_BITSPERPIXEL(m.format)) == 24 ? 32 : int(SDL_BITSPERPIXEL(m.format))};
}

void SdlKeepDisplayAwake(bool on) {
    if (on) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
}

}  // namespace

bool SetFullscreen(bool fullscreen) {
    VideoState& v = V();
    ++v.windowGeneration;
    v.fullscreen = fullscreen;
    if (!v.window) return true;
    return SDL_SetWindowFullscreen(v.window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool IsFullscreen() { return V().fullscreen; }
void SetFitMode(int fullType) {
    V().fitMode = fullType;
    ++V().windowGeneration;
}

Rect GetFitRect() {
    VideoState& v = V();
    int ow = v.clientW, oh = v.clientH;
    if (v.renderer) SDL_GetRendererOutputSize(v.renderer, &ow, &oh);
    if (!v.fullscreen && ow == v.clientW && oh == v.clientH) return {0, 0, 1024, 600};
    if (!v.fullscreen || v.fitMode == 0) {
        // real size (or a high-density window): centred, scaled only by the output's pixel density
        int scale = std::max(1, std::min(ow / 1024, oh / 600));
        int w = v.fullscreen ? 1024 : 1024 * scale, h = v.fullscreen ? 600 : 600 * scale;
        if (!v.fullscreen && (ow != v.clientW)) {
            w = ow;
            h = oh;
        }
        return {(ow - w) / 2, (oh - h) / 2, w, h};
    }
    if (v.fitMode == 2) return {0, 0, ow, oh};
    // keep the aspect ratio
    int w = ow, h = ow * 600 / 1024;
    if (h > oh) {
        h = oh;
        w = oh * 1024 / 600;
    }
    return {(ow - w) / 2, (oh - h) / 2, w, h};
}

void* NativeRenderer() { return V().renderer; }
bool AcceleratedAvailable() { return V().accelerated; }

void PresentPixels(const uint32_t* pixels, int pitchBytes, int shiftX, int shiftY) {
    VideoState& v = V();
    ++v.windowGeneration;
    ++v.picturesShown;
    FramePresented(pixels, 1024, 600, pitchBytes);
    if (!v.renderer || !pixels) return;
    SDL_UpdateTexture(v.softTexture, nullptr, pixels, pitchBytes);
    v.lastScene = v.softTexture;
    v.lastShiftX = shiftX;
    v.lastShiftY = shiftY;
    DrawScene(v.softTexture, shiftX, shiftY);
}

void PresentTexture(void* sceneTexture) {
    VideoState& v = V();
    ++v.windowGeneration;
    ++v.picturesShown;
    FramePresented(nullptr, 1024, 600, 0);
    if (!v.renderer) return;
    v.lastScene = static_cast<SDL_Texture*>(sceneTexture);
    v.lastShiftX = v.lastShiftY = 0;
    DrawScene(v.lastScene, 0, 0);
}

void RepresentLast() {
    VideoState& v = V();
    ++v.windowGeneration;
    if (!v.renderer) return;
    DrawScene(v.lastScene, v.lastShiftX, v.lastShiftY);
}

void PresentUnchanged(const uint32_t* pixels, int pitchBytes) { FramePresented(pixels, 1024, 600, pitchBytes); }
uint64_t WindowGeneration() { return V().windowGeneration; }
uint64_t PicturesShown() { return V().picturesShown; }

namespace sdl {

bool TranslateEvent(const SDL_Event& e, Event* ev) {
    VideoState& v = V();
    const bool echo = v.quitFollowsClose;
    v.quitFollowsClose = false;
    switch (e.type) {
    case SDL_QUIT:
        if (echo) return false;
        ev->type = Event::Quit;
        return true;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            v.active = true;
            ev->type = Event::Activate;
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            v.active = false;
            ev->type = Event::Deactivate;
            return true;
        case SDL_WINDOWEVENT_EXPOSED:
            ++v.windowGeneration;
            ev->type = Event::Paint;
            return true;
        case SDL_WINDOWEVENT_CLOSE:
            v.quitFollowsClose = true;
            ev->type = Event::Quit;
            return true;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        ev->key = MapKey(e.key.keysym.sym);
        if (!ev->key) ev->key = VkOfScancode(e.key.keysym.scancode);
        if (!ev->key) break;
        ev->type = e.type == SDL_KEYDOWN ? Event::KeyDown : Event::KeyUp;
        ev->repeat = e.key.repeat != 0;
        ev->alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        if (ev->type == Event::KeyDown && ev->alt && ev->key == VK_F4) {
            *ev = Event{};
            ev->type = Event::Quit;
        }
        return true;
    case SDL_MOUSEMOTION:
        ev->type = Event::MouseMove;
        ToScene(e.motion.x, e.motion.y, &ev->x, &ev->y);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        ev->type = e.type == SDL_MOUSEBUTTONDOWN ? Event::MouseDown : Event::MouseUp;
        ev->key = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 2 : 3;
        ToScene(e.button.x, e.button.y, &ev->x, &ev->y);
        return true;
    case SDL_MOUSEWHEEL:
        if (e.wheel.y == 0) break;
        ev->type = Event::Wheel;
        ev->wheel = e.wheel.y > 0 ? 1 : -1;
        return true;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        ++v.windowGeneration;
        ev->type = Event::RenderReset;
        return true;
    case SDL_DROPFILE:
        ev->type = Event::DropFile;
        ev->text = e.drop.file ? e.drop.file : "";
        SDL_free(e.drop.file);
        return true;
    default:
        break;
    }
    return false;
}

void KeepCloseRequest() { V().closeKept = true; }

}  // namespace sdl

namespace {

bool SdlPollEvent(Event* ev) {
    VideoState& v = V();
    if (!v.window) return false;
    if (v.closeKept) {
        v.closeKept = false;
        ev->type = Event::Quit;
        return true;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        sdl::FeedUi(e);
        if (sdl::TranslateEvent(e, ev)) return true;
    }
    return false;
}

bool SdlKeyHeld(int vk) {
    if (!V().window) return false;
    if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON) {
        uint32_t b = SDL_GetMouseState(nullptr, nullptr);
        return vk == VK_LBUTTON ? (b & SDL_BUTTON_LMASK) : vk == VK_RBUTTON ? (b & SDL_BUTTON_RMASK) : (b & SDL_BUTTON_MMASK);
    }
    int n = 0;
    const Uint8* keys = SDL_GetKeyboardState(&n);
    switch (vk) {
    case VK_CONTROL: return keys[SDL_SCANCODE_LCTRL] || keys[SDL_SCANCODE_RCTRL];
    case VK_SHIFT: return keys[SDL_SCANCODE_LSHIFT] || keys[SDL_SCANCODE_RSHIFT];
    case VK_MENU: return keys[SDL_SCANCODE_LALT] || keys[SDL_SCANCODE_RALT];
    default: break;
    }
    for (int sc = 0; sc < n; ++sc)
        if (keys[sc] && VkOfScancode(SDL_Scancode(sc)) == vk) return true;
    return false;
}

}  // namespace

const Backend kSdlBackend = {
    .createMainWindow = SdlCreateMainWindow,
    .appActive = SdlAppActive,
    .desktopMode = SdlDesktopMode,
    .keepDisplayAwake = SdlKeepDisplayAwake,
    .pollEvent = SdlPollEvent,
    .keyHeld = SdlKeyHeld,
    .audioDeviceNames = SdlAudioDeviceNames,
    .openAudioDevice = SdlOpenAudioDevice,
};

bool SetClipboardText(const std::string& utf8) {
    if (!V().window) return false;
    return SDL_SetClipboardText(utf8.c_str()) == 0;
}

}  // namespace lumeno::platform
