/*
 * Places the fixed-size picture (kPictureWidth by kPictureHeight) on a display mode or window, and
 * maps pointer positions back into picture coordinates. BuildModeTable filters the enumerated
 * modes and ChooseDefaultMode picks one. ComputeFit gives the picture's rectangle in screen units
 * for a full-screen type. PictureOnDrawable scales that rectangle to drawable pixels, and
 * DrawableToPicture and WindowToPicture invert the mapping for input.
 */
#include "platform/display_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/encoding.h"

namespace lumeno::platform {

// A usable mode matches the desktop's depth and flags, is at least the picture's width, and has a
// height of 600, 720, 768 or 900; a height of 900 is allowed only at width 1600.
bool UsableMode(const DisplayMode& m, const DisplayMode& desktop) {
    if (m.bitsPerPixel != desktop.bitsPerPixel || m.displayFlags != desktop.displayFlags) return false;
    if (m.width < kPictureWidth) return false;
    if (m.height != 600 && m.height != 720 && m.height != 768 && m.height != 900) return false;
    return m.height != 900 || m.width == 1600;
}

// Keeps the first mode of each width, height and refresh triple in enumeration order. Stops at the
// first usable mode met once the table is full.
std::vector<DisplayMode> BuildModeTable(const std::vector<DisplayMode>& enumerated, const DisplayMode& desktop) {
    std::vector<DisplayMode> table;
    for (const DisplayMode& m : enumerated) {
        if (!UsableMode(m, desktop)) continue;
        if (table.size() >= size_t(kMaxDisplayModes)) break;
        bool seen = std::any_of(table.begin(), table.end(), [&](const DisplayMode& t) {
            return t.width == m.width && t.height == m.height && t.refreshRate == m.refreshRate;
        });
        if (!seen) table.push_back(m);
    }
    return table;
}

std::string ModeLine(const DisplayMode& m) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4d %s %d : %3dHz", m.width, Sj("×"), m.height, m.refreshRate);
    return buf;
}

// Returns the first table match: 1024×600 in any case, and with acceleration also 1280×720,
// 1280×768 or 1600×900, which set *fullType to 1. When nothing matches, the result is index 0,
// even for an empty table.
int ChooseDefaultMode(const std::vector<DisplayMode>& table, bool accelerated, int* fullType) {
    for (size_t i = 0; i < table.size(); ++i) {
        const DisplayMode& m = table[i];
        if (m.width == 1024 && m.height == 600) return int(i);
        if (!accelerated) continue;
        if ((m.width == 1280 && (m.height == 720 || m.height == 768)) || (m.width == 1600 && m.height == 900)) {
            if (fullType) *fullType = 1;
            return int(i);
        }
    }
    return 0;
}

// An exact picture-sized screen returns hasRect false and needs no rectangle. Each half is
// truncated separately, so W = 1025 uses W / 2 = 512.
DisplayFit ComputeFit(int W, int H, int fullType, bool software) {
    DisplayFit f;
    if (W == kPictureWidth && H == kPictureHeight) return f;
    f.hasRect = true;
    if (software || (fullType != 1 && fullType != 2)) {
        // real size, centred; the halves are truncated toward zero like the screen's own
        f.left = W / 2 - kPictureWidth / 2;
        f.top = H / 2 - kPictureHeight / 2;
        f.right = W / 2 + kPictureWidth / 2;
        f.bottom = H / 2 + kPictureHeight / 2;
        return f;
    }
    // 32-bit floats, as the draw scale is kept
    f.scaleX = float(W) * (1.0f / kPictureWidth);
    f.scaleY = float(H) * (1.0f / kPictureHeight);
    if (fullType == 2) {
        f.left = f.top = 0;
        f.right = W;
        f.bottom = H;
        return f;
    }
    f.scaleX = f.scaleY = std::min(f.scaleX, f.scaleY);
    const int w = int(f.scaleX * kPictureWidth), h = int(f.scaleY * kPictureHeight);
    f.left = W / 2 - w / 2;
    f.top = H / 2 - h / 2;
    f.right = f.left + w;
    f.bottom = f.top + h;
    return f;
}

DisplayFit ComputeWindowFit(int W, int H, int fullType, bool software) {
    // A window smaller than the picture on either axis is always scaled with aspect kept. A
    // real-size centred placement would put the picture's edges outside the window.
    if (W > 0 && H > 0 && (W < kPictureWidth || H < kPictureHeight)) return ComputeFit(W, H, 1, false);
    return ComputeFit(W, H, fullType, software);
}

// The canvas is scaled uniformly by k and centred in the drawable. Example: a canvas of 800×600 on
// a drawable of 1600×1200 gives k = 2 and no offset, so a left edge of 10 lands at 20. Width and
// height are at least 1. Any non-positive size returns a picture-sized rectangle at the origin.
PixelRect PictureOnDrawable(const DisplayFit& fit, int canvasW, int canvasH, int drawW, int drawH) {
    if (canvasW <= 0 || canvasH <= 0 || drawW <= 0 || drawH <= 0) return {0, 0, kPictureWidth, kPictureHeight};
    const double k = std::min(double(drawW) / canvasW, double(drawH) / canvasH);
    const double ox = (drawW - canvasW * k) / 2, oy = (drawH - canvasH * k) / 2;
    double l = 0, t = 0, r = canvasW, b = canvasH;
    if (fit.hasRect) {
        l = fit.left;
        t = fit.top;
        r = fit.right;
        b = fit.bottom;
    }
    const int x0 = int(std::lround(ox + l * k)), y0 = int(std::lround(oy + t * k));
    const int x1 = int(std::lround(ox + r * k)), y1 = int(std::lround(oy + b * k));
    return {x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
}

// A zero-sized rectangle passes the coordinate through unscaled.
void DrawableToPicture(const PixelRect& p, double px, double py, int* x, int* y) {
    const double sx = p.w > 0 ? (px - p.x) * kPictureWidth / p.w : px;
    const double sy = p.h > 0 ? (py - p.y) * kPictureHeight / p.h : py;
    // toward zero, except that a point left of or above the picture must stay outside it
    *x = sx < 0 ? int(std::floor(sx)) : int(sx);
    *y = sy < 0 ? int(std::floor(sy)) : int(sy);
}

// Window coordinates are first scaled to drawable pixels, for a drawable with a different pixel
// count than the window.
void WindowToPicture(const DisplayFit& fit, int canvasW, int canvasH, int windowW, int windowH, int drawW, int drawH,
                     double wx, double wy, int* x, int* y) {
    const double kx = windowW > 0 && drawW > 0 ? double(drawW) / windowW : 1.0;
    const double ky = windowH > 0 && drawH > 0 ? double(drawH) / windowH : 1.0;
    DrawableToPicture(PictureOnDrawable(fit, canvasW, canvasH, drawW, drawH), wx * kx, wy * ky, x, y);
}

}  // namespace lumeno::platform
