// The SDL window, presentation and event pump.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/encoding.h"
#include "platform/events.h"
#include "platform/host.h"
#include "platform/library.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/shell.h"
#include "platform/ui.h"
#include "platform/video.h"

// Last: the X11 headers it brings define short macros (None, Success, Bool) the headers above use.
#include <SDL_syswm.h>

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
    bool software = false;
    bool windowSurface = false;  // SDL's software renderer, drawing into the window's own surface
    bool resizable = false;
    int clientW = 1024, clientH = 600;  // the window's size in points while windowed
    // What the picture is placed on: the fit measured on a screen of screenW x screenH (the chosen
    // mode in full screen, the window's size in a window).
    DisplayFit fit;
    int screenW = 1024, screenH = 600;
    bool modeChanged = false;  // the display runs another mode than the desktop's
    bool covering = false;     // full screen as a borderless window over the display (no window manager)
    bool active = true;
    // A click on the close button brings the window's close event and then, as it was the last
    // window, a quit event: one request, so the quit right after a close is not a second one.
    bool quitFollowsClose = false;
    bool closeKept = false;  // a close that ended a modal box, still to be served by the pump
    uint64_t windowGeneration = 0;
    uint64_t picturesShown = 0;
    std::vector<Rect> presentedRects;  // of the last picture handed over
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
    // window points -> drawable pixels -> the picture, through the fit rectangle
    VideoState& v = V();
    int ww = 0, wh = 0, dw = 0, dh = 0;
    WindowSizes(&ww, &wh, &dw, &dh);
    WindowToPicture(v.fit, v.screenW, v.screenH, ww, wh, dw, dh, wx, wy, sx, sy);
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
        // a shaken picture never spills into the black borders
        SDL_Rect clip{r.x, r.y, r.w, r.h};
        SDL_RenderSetClipRect(v.renderer, &clip);
        SDL_RenderCopy(v.renderer, scene, &src, &dst);
        SDL_RenderSetClipRect(v.renderer, nullptr);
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

namespace {
// The window's own fit: none at the picture's size, otherwise the scaling rule on its size.
void RefitWindow() {
    VideoState& v = V();
    ++v.windowGeneration;  // the picture lands elsewhere: present it again
    v.screenW = v.clientW;
    v.screenH = v.clientH;
    v.fit = ComputeWindowFit(v.clientW, v.clientH, v.fitMode, v.software);
}
}  // namespace

void SetClientSize(int width, int height) {
    V().clientW = width;
    V().clientH = height;
    if (!V().fullscreen) RefitWindow();
}

namespace {

bool SdlCreateMainWindow(int clientWidth, int clientHeight, const std::string& titleCp932) {
    VideoState& v = V();
    if (v.window) return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Losing the focus in full screen switches to a window (the main form's deactivate hook); the
    // window must not also be minimised behind the player's back.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    sdl::InitPads();
    // Resizable from the start: a window manager decorates a window by what it is when it is mapped.
    v.window = SDL_CreateWindow(ToUtf8(titleCp932).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                clientWidth, clientHeight,
                                SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | (v.resizable ? SDL_WINDOW_RESIZABLE : 0));
    if (!v.window) return false;
    v.renderer = sdl::CreateWindowRenderer(v.window);
    if (!v.renderer) return false;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(v.renderer, &info);
    v.accelerated = (info.flags & SDL_RENDERER_ACCELERATED) && (info.flags & SDL_RENDERER_TARGETTEXTURE) &&
                    info.max_texture_width >= 2048 && info.max_texture_height >= 2048;
    v.windowSurface = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    v.softTexture = SDL_CreateTexture(v.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 1024, 600);
    SDL_DisableScreenSaver();
    return true;
}

}  // namespace

void DestroyMainWindow() {
    VideoState& v = V();
    if (v.fullscreen) LeaveFullscreen();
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

void RaiseMainWindow() {
    SDL_Window* w = V().window;
    if (!w) return;
    if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w);
    SDL_RaiseWindow(w);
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

namespace {

SDL_DisplayMode ToSdl(const DisplayMode& m, Uint32 format) {
    SDL_DisplayMode d{};
    d.format = format;
    d.w = m.width;
    d.h = m.height;
    d.refresh_rate = m.refreshRate;
    return d;
}

DisplayMode FromSdl(const SDL_DisplayMode& m) {
    int bpp = int(SDL_BITSPERPIXEL(m.format));
    return {m.w, m.h, m.refresh_rate, bpp == 24 ? 32 : bpp, 0};
}

int WindowDisplay() {
    int idx = V().window ? SDL_GetWindowDisplayIndex(V().window) : 0;
    return idx < 0 ? 0 : idx;
}

std::vector<DisplayMode> SdlDisplayModes() {
    std::vector<DisplayMode> modes;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return modes;
    const int display = WindowDisplay();
    const int n = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(display, i, &m) == 0) modes.push_back(FromSdl(m));
    }
    return modes;
}

DisplayMode SdlDesktopDisplayMode() {
    SDL_DisplayMode m{};
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(WindowDisplay(), &m) != 0) return {};
    return FromSdl(m);
}

// Whether a window manager runs on the X display. Without one nobody honours a full-screen request:
// the window keeps its place and size while SDL takes it for full screen. Other video drivers have
// their compositor do it.
bool WindowManagerRuns() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!V().window || !SDL_GetWindowWMInfo(V().window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
#if defined(SDL_VIDEO_DRIVER_X11)
    // libX11 is already loaded by SDL; its functions are looked up rather than linked.
    static void* x11 = LoadSharedLibrary("libX11.so.6");
    if (!x11) return true;
    using InternAtomFn = Atom (*)(Display*, const char*, Bool);
    using GetPropertyFn = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                  unsigned long*, unsigned char**);
    using FreeFn = int (*)(void*);
    auto internAtom = reinterpret_cast<InternAtomFn>(FindLibrarySymbol(x11, "XInternAtom"));
    auto getProperty = reinterpret_cast<GetPropertyFn>(FindLibrarySymbol(x11, "XGetWindowProperty"));
    auto xfree = reinterpret_cast<FreeFn>(FindLibrarySymbol(x11, "XFree"));
    if (!internAtom || !getProperty || !xfree) return true;
    Display* dpy = info.info.x11.display;
    Atom check = internAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    // The root names the manager's own window, which names itself again while the manager lives.
    auto supportingWindow = [&](Window w) -> Window {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window found = None;
        if (getProperty(dpy, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data && type == XA_WINDOW && format == 32 && count == 1)
            found = *reinterpret_cast<Window*>(data);
        if (data) xfree(data);
        return found;
    };
    Window wm = supportingWindow(DefaultRootWindow(dpy));
    return wm != None && supportingWindow(wm) == wm;
#else
    return true;
#endif
}

// A changed display mode must not outlive the engine: a crash restores it before the process ends.
// Best effort (the display connection may be in any state), with an alarm so a stuck restore still
// lets the process die.
struct sigaction g_oldActions[NSIG];
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGINT, SIGHUP, SIGQUIT};

void RestoreModeNow() {
    VideoState& v = V();
    if (v.modeChanged && v.window) {
        v.modeChanged = false;
        SDL_SetWindowFullscreen(v.window, 0);
    }
}

void OnCrashSignal(int sig) {
    alarm(2);
    RestoreModeNow();
    sigaction(sig, &g_oldActions[sig], nullptr);
    raise(sig);
}

void GuardModeChange() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(RestoreModeNow);
    for (int sig : kCrashSignals) {
        struct sigaction sa {};
        sa.sa_handler = OnCrashSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &g_oldActions[sig]);
    }
}

bool SameSize(const DisplayMode& a, const DisplayMode& b) { return a.width == b.width && a.height == b.height; }

}  // namespace

bool EnterFullscreen(const DisplayMode* mode, const DisplayFit& fit) {
    VideoState& v = V();
    ++v.windowGeneration;
    const DisplayMode desktop = v.window ? SdlDesktopDisplayMode() : DisplayMode{1920, 1080, 60, 32, 0};
    const DisplayMode target = mode ? *mode : desktop;
    if (!v.window) {
        v.fullscreen = true;
        v.fit = fit;
        v.screenW = target.width;
        v.screenH = target.height;
        return true;
    }
    if (v.fullscreen) LeaveFullscreen();
    bool done = false;
    const bool managed = WindowManagerRuns();
    if (managed && !SameSize(target, desktop)) {
        // a real mode change, at the mode's own rate
        SDL_DisplayMode want = ToSdl(target, SDL_PIXELFORMAT_UNKNOWN), got{};
        if (SDL_GetClosestDisplayMode(WindowDisplay(), &want, &got) && got.w == target.width && got.h == target.height &&
            SDL_SetWindowDisplayMode(v.window, &got) == 0 && SDL_SetWindowFullscreen(v.window, SDL_WINDOW_FULLSCREEN) == 0) {
            v.modeChanged = true;
            GuardModeChange();
            done = true;
        }
    }
    if (!done && managed) done = SDL_SetWindowFullscreen(v.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    if (!done) {
        // no window manager: the window itself covers the display, frameless
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(WindowDisplay(), &bounds) != 0) return false;
        SDL_SetWindowResizable(v.window, SDL_FALSE);
        SDL_SetWindowBordered(v.window, SDL_FALSE);
        SDL_SetWindowPosition(v.window, bounds.x, bounds.y);
        SDL_SetWindowSize(v.window, bounds.w, bounds.h);
        SDL_RaiseWindow(v.window);
        v.covering = true;
    }
    v.fullscreen = true;
    v.fit = fit;
    v.screenW = target.width;
    v.screenH = target.height;
    return true;
}

bool LeaveFullscreen() {
    VideoState& v = V();
    bool ok = true;
    if (v.window && v.fullscreen) {
        if (v.covering) SDL_SetWindowBordered(v.window, SDL_TRUE);
        else ok = SDL_SetWindowFullscreen(v.window, 0) == 0;  // SDL puts the desktop's mode back
        v.covering = false;
        v.modeChanged = false;
        // Without a window manager SDL cannot know the window's real size, so it is set outright.
        SDL_SetWindowResizable(v.window, v.resizable ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowSize(v.window, v.clientW, v.clientH);
        const int d = WindowDisplay();
        SDL_SetWindowPosition(v.window, SDL_WINDOWPOS_CENTERED_DISPLAY(d), SDL_WINDOWPOS_CENTERED_DISPLAY(d));
    }
    v.fullscreen = false;
    RefitWindow();
    return ok;
}

bool SetFullscreen(bool fullscreen) {
    if (!fullscreen) return LeaveFullscreen();
    const DisplayMode desktop = V().window ? SdlDesktopDisplayMode() : DisplayMode{1920, 1080, 60, 32, 0};
    return EnterFullscreen(nullptr, ComputeFit(desktop.width, desktop.height, V().fitMode, V().software));
}

bool IsFullscreen() { return V().fullscreen; }
bool DisplayModeChanged() { return V().modeChanged; }

void SetFitMode(int fullType, bool software) {
    V().fitMode = fullType;
    V().software = software;
    if (!V().fullscreen) RefitWindow();
}

void SetWindowResizable(bool resizable) {
    VideoState& v = V();
    v.resizable = resizable;
    if (v.window && !v.fullscreen) SDL_SetWindowResizable(v.window, resizable ? SDL_TRUE : SDL_FALSE);
}

DisplayFit CurrentFit() { return V().fit; }

void CurrentScreen(int* width, int* height) {
    *width = V().screenW;
    *height = V().screenH;
}

void WindowSizes(int* windowW, int* windowH, int* drawableW, int* drawableH) {
    VideoState& v = V();
    *windowW = v.clientW;
    *windowH = v.clientH;
    if (v.window) SDL_GetWindowSize(v.window, windowW, windowH);
    *drawableW = *windowW;
    *drawableH = *windowH;
    if (v.renderer) SDL_GetRendererOutputSize(v.renderer, drawableW, drawableH);
}

Rect GetFitRect() {
    VideoState& v = V();
    int ww = 0, wh = 0, dw = 0, dh = 0;
    WindowSizes(&ww, &wh, &dw, &dh);
    PixelRect p = PictureOnDrawable(v.fit, v.screenW, v.screenH, dw, dh);
    return {p.x, p.y, p.w, p.h};
}

void* NativeRenderer() { return V().renderer; }
bool AcceleratedAvailable() { return V().accelerated; }

void PresentPixels(const uint32_t* pixels, int pitchBytes, int shiftX, int shiftY) {
    VideoState& v = V();
    ++v.windowGeneration;
    ++v.picturesShown;
    v.presentedRects.assign(1, Rect{0, 0, 1024, 600});
    FramePresented(pixels, 1024, 600, pitchBytes);
    if (!v.renderer || !pixels) return;
    SDL_UpdateTexture(v.softTexture, nullptr, pixels, pitchBytes);
    v.lastScene = v.softTexture;
    v.lastShiftX = shiftX;
    v.lastShiftY = shiftY;
    DrawScene(v.softTexture, shiftX, shiftY);
}

void PresentPixelRects(const uint32_t* pixels, int pitchBytes, const std::vector<Rect>& rects) {
    VideoState& v = V();
    ++v.windowGeneration;
    ++v.picturesShown;
    v.presentedRects = rects;
    FramePresented(pixels, 1024, 600, pitchBytes);
    if (!v.renderer || !pixels) return;
    // The scene texture keeps the rest of the picture: only the changed rectangles are uploaded.
    for (const Rect& r : rects) {
        SDL_Rect sr{r.x, r.y, r.w, r.h};
        SDL_UpdateTexture(v.softTexture, &sr,
                          reinterpret_cast<const uint8_t*>(pixels) + size_t(r.y) * pitchBytes + size_t(r.x) * 4,
                          pitchBytes);
    }
    v.lastScene = v.softTexture;
    v.lastShiftX = v.lastShiftY = 0;
    const Rect fit = GetFitRect();
    if (!v.windowSurface || fit.w != 1024 || fit.h != 600 || OverlaysShown()) {
        DrawScene(v.softTexture, 0, 0);
        return;
    }
    // SDL's software renderer draws into the window's surface, which keeps the last picture: an
    // unscaled picture needs only the changed rectangles copied there and shown.
    std::vector<SDL_Rect> shown;
    SDL_SetRenderTarget(v.renderer, nullptr);
    for (const Rect& r : rects) {
        SDL_Rect src{r.x, r.y, r.w, r.h}, dst{fit.x + r.x, fit.y + r.y, r.w, r.h};
        SDL_RenderCopy(v.renderer, v.softTexture, &src, &dst);
        shown.push_back(dst);
    }
    SDL_RenderFlush(v.renderer);
    SDL_UpdateWindowSurfaceRects(v.window, shown.data(), int(shown.size()));
}

std::vector<Rect> LastPresentedRects() { return V().presentedRects; }

void PresentTexture(void* sceneTexture) {
    VideoState& v = V();
    ++v.windowGeneration;
    ++v.picturesShown;
    v.presentedRects.assign(1, Rect{0, 0, 1024, 600});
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
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // the player resized the window: the picture follows the scaling rule on the new size
            if (v.fullscreen || e.window.data1 <= 0 || e.window.data2 <= 0) break;
            v.clientW = e.window.data1;
            v.clientH = e.window.data2;
            RefitWindow();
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
        return TranslatePadEvent(e, ev);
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
    .displayModes = SdlDisplayModes,
    .desktopDisplayMode = SdlDesktopDisplayMode,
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
