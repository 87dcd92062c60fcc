#pragma once
// Display modes and where the 1024x600 picture lands on a screen: the rules themselves, without a
// display, so the window code, the main form and the tests share one copy of them.
#include <cstdint>
#include <string>
#include <vector>

namespace lumeno::platform {

struct DisplayMode {
    int width = 0, height = 0;
    int refreshRate = 0;  // Hz; 0 when the display does not say
    int bitsPerPixel = 0;
    uint32_t displayFlags = 0;  // interlacing and the like; the SDL display reports none (0)
};

// The full-screen fit of the picture on a screen of W x H: the rectangle it covers (left, top,
// right, bottom) and its scale. No rectangle in a window of the picture's own size or a 1024x600 mode.
struct DisplayFit {
    bool hasRect = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    bool operator==(const DisplayFit&) const = default;
};

constexpr int kPictureWidth = 1024, kPictureHeight = 600;
constexpr int kMaxDisplayModes = 30;

// Whether a mode can carry the game: the desktop's depth and flags, at least 1024 wide, 600, 720,
// 768 or 900 high (900 only at 1600 wide).
bool UsableMode(const DisplayMode& m, const DisplayMode& desktop);
// The usable modes of an enumeration, in its order, each width/height/rate once, at most 30.
std::vector<DisplayMode> BuildModeTable(const std::vector<DisplayMode>& enumerated, const DisplayMode& desktop);
// The mode's line in the options dialog (CP932): "%4d × %d : %3dHz".
std::string ModeLine(const DisplayMode& m);
// The full-screen mode to use when none is chosen yet: the index of the first 1024x600 entry, or with
// the accelerated path the first 1280x720, 1280x768 or 1600x900 entry (then *fullType becomes 1,
// enlarged keeping the aspect ratio); 0 when no entry matches.
int ChooseDefaultMode(const std::vector<DisplayMode>& table, bool accelerated, int* fullType);

// The fit on a W x H screen. fullType: 0 real size (centred), 1 enlarged keeping the aspect ratio,
// 2 enlarged to fill; other values count as 0. The software path always shows the real size.
DisplayFit ComputeFit(int width, int height, int fullType, bool software);
// The fit in a window the player resized: the same rule, except that a window narrower or lower than
// the picture shrinks it keeping the aspect ratio, so no part of the scene is ever cut off.
DisplayFit ComputeWindowFit(int width, int height, int fullType, bool software);

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};

// Where the picture lands on a drawable of drawW x drawH pixels that shows a screen of canvasW x
// canvasH (a window's size in points on a high-density display, or a mode the display could not
// switch to): the screen is scaled uniformly and centred on the drawable, then the fit applied.
PixelRect PictureOnDrawable(const DisplayFit& fit, int canvasW, int canvasH, int drawW, int drawH);
// A point of the drawable (pixels) in picture coordinates, truncated toward zero; outside the picture
// it lies outside 0..1023 x 0..599.
void DrawableToPicture(const PixelRect& picture, double px, double py, int* x, int* y);
// A point of the window (the mouse's coordinates, in points) in picture coordinates: through the
// drawable's scale to the window (two pixels a point on a high-density display), then where the
// picture lies on the drawable.
void WindowToPicture(const DisplayFit& fit, int canvasW, int canvasH, int windowW, int windowH, int drawW, int drawH,
                     double wx, double wy, int* x, int* y);

}  // namespace lumeno::platform
