#pragma once
// The game window and the presentation of composed frames. The scene is 1024x600; the window shows
// it at the fit rectangle (window: 1:1; full screen: by the scaling setting) with black borders.
// Headless runs have no window: presenting only counts (and maybe dumps) the frame.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display_fit.h"

namespace lumeno::platform {

struct Rect { int x = 0, y = 0, w = 0, h = 0; };
struct DesktopMode { int width = 0, height = 0, bitsPerPixel = 0; };

bool CreateMainWindow(int clientWidth, int clientHeight, const std::string& titleCp932);
void DestroyMainWindow();
bool HasMainWindow();
void SetWindowTitle(const std::string& titleCp932);
// Brings the window forward (restored if minimised) where the window system lets a program do so.
void RaiseMainWindow();
bool AppActive();                 // the window has the input focus (headless: always)
DesktopMode GetDesktopMode();     // headless: 1920x1080x32

// The display's modes as it lists them, and the desktop's own (headless: a fixed 1920x1080 desktop
// with a few common modes).
std::vector<DisplayMode> EnumDisplayModes();
DisplayMode CurrentDesktopMode();

// Full screen on `mode` with the picture placed by `fit` (measured on the mode's W x H). The display
// switches to the mode when it can; where it cannot (no window manager, a display server that does
// not change modes, the desktop's own size) the window covers the desktop and shows the mode's
// screen scaled to it, the fit the same. Null: the desktop's size, no mode change. False when the
// display refused even that (the window then stays as it was).
bool EnterFullscreen(const DisplayMode* mode, const DisplayFit& fit);
// Back to the window: the desktop's mode again, the window at its last windowed size, centred.
bool LeaveFullscreen();
bool IsFullscreen();
// Whether the display's mode is changed now (it is restored on leaving, at exit and on a crash).
bool DisplayModeChanged();
// The rule for a window other than 1024x600 (resized by the player): fullType as in ComputeFit.
void SetFitMode(int fullType, bool software);
// The player may resize the window (the game window; the updater's stays fixed).
void SetWindowResizable(bool resizable);
// The fit now in use and the screen it is measured on (the mode, or the window's size in points).
DisplayFit CurrentFit();
void CurrentScreen(int* width, int* height);
Rect GetFitRect();                // where the scene lands in the window's drawable area (pixels)
// The window's size in points and its drawable's in pixels (differ on high-density displays).
void WindowSizes(int* windowW, int* windowH, int* drawableW, int* drawableH);
// Full screen at the desktop's size, or back to the window (the switch without a chosen mode).
bool SetFullscreen(bool fullscreen);
void KeepDisplayAwake(bool on);

// The accelerated renderer (an SDL_Renderer*), for the platform's own drawing layer; null headless
// or when none could be made. AcceleratedAvailable tells whether it is hardware accelerated, has
// render targets and takes 2048-pixel textures.
void* NativeRenderer();
bool AcceleratedAvailable();

// Shows one composed frame with the dialogs drawn on top and counts it (FramePresented).
// Software path: a 1024x600 buffer of 0xAARRGGBB pixels. shiftX/shiftY move the picture inside the
// client area (the window's shake), the uncovered part black.
void PresentPixels(const uint32_t* pixels, int pitchBytes, int shiftX = 0, int shiftY = 0);
// Software path, when the window shows the last presented picture unshaken and only parts of it
// changed: just these rectangles of the buffer are handed to the window, which keeps the rest.
// Counted (and dumped, the whole buffer) like PresentPixels.
void PresentPixelRects(const uint32_t* pixels, int pitchBytes, const std::vector<Rect>& rects);
// The rectangles of the picture the last present handed to the window (the whole picture for a
// full present); for tests.
std::vector<Rect> LastPresentedRects();
// Accelerated path: a 1024x600 SDL_Texture* that already holds the scene.
void PresentTexture(void* sceneTexture);
// Draws the last frame again with the dialogs on top, without counting a frame (modal loops).
void RepresentLast();
// A frame whose picture the window already shows: counted like a presented frame (a headless run
// dumps the given pixels, which may be null), the window left alone.
void PresentUnchanged(const uint32_t* pixels, int pitchBytes);
// Changes whenever the window may show something else than the last presented picture: every
// present and repaint, an expose, a switch of the display mode or of the fit.
uint64_t WindowGeneration();
// Pictures actually handed to the window (headless: that would have been); frames presented
// unchanged are not among them.
uint64_t PicturesShown();

}  // namespace lumeno::platform

namespace lumeno::platform {
// Installs a mouse cursor read from a Windows cursor file (".cur": 1-, 4-, 8-, 24- or 32-bit images
// with their mask). False (and the standard arrow) for anything else, ".ani" included.
bool SetCursorFromFile(const std::string& path);
void SetStandardCursor();
// Decodes the first image of a ".cur" file into 0xAARRGGBB pixels; exposed for tests.
bool DecodeCursorFile(const std::vector<uint8_t>& file, std::vector<uint32_t>* pixels, int* width, int* height,
                      int* hotX, int* hotY);
}  // namespace lumeno::platform
