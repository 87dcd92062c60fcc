/*
 * Implements a drawable sprite: a picture, box, message box, label, text or rain effect held in a
 * Surface, plus per-frame motion, fade, zoom, rotation, orbit and frame-animation state. Creation
 * calls start with Clear and then set batch, which IsLoaded needs in accelerated mode, so the many
 * setters that check IsLoaded do nothing until a picture is ready. Draw picks the GPU path or the
 * software path by render mode. The software path is BeginSoftwareDraw (steps motion, returns the
 * covered rectangle), then DrawSoftwareClipped once per clip, then EndSoftwareDraw (steps frames).
 * IsStill and GetDrawnState let callers tell whether a redraw could change anything.
 */
#include "engine/render/sprite.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include "engine/common/ascii.h"
#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/render/display_device.h"
#include "engine/render/pixels.h"
#include "engine/render/glyph.h"
#include "engine/render/render_hooks.h"
#include "engine/render/sprite_slots.h"
#include "engine/resources/system_error.h"
#include "platform/encoding.h"
#include "platform/gpu.h"
#include "platform/host.h"

using lumeno::platform::Sj;
using lumeno::render::ScreenRect;
namespace gpu = lumeno::platform::gpu;

namespace {
// Tag passed to SystemError with each failure this file reports.
const char* kTag = "SCRIPT";
// Degrees to radians, applied to rotation, orbit and tilt angles.
constexpr float kDeg = 0.017453292f;
bool Accelerated() { return lumeno::Engine().renderMode == lumeno::RenderMode::Accelerated; }
int g_rainCounter = 0;  // shared by every raining sprite
// Each Clear and each new text takes a fresh value, so GetDrawnState reports a change even when
// the new text equals the old.
uint64_t g_textGeneration = 0;
}  // namespace

Sprite::Sprite() = default;
Sprite::~Sprite() { Clear(); }

bool Sprite::IsLeadByte(uint8_t c) { return lumeno::IsLeadByte(c); }

// Drops the picture and text and resets every effect record, so a sprite reused for another
// picture carries over no motion, fade, zoom, rotation, orbit, rain or mosaic.
void Sprite::Clear() {
    bitmap.reset();
    text.clear();
    textGeneration = ++g_textGeneration;
    hasText = false;
    batch = false;
    name[0] = '\0';
    homeX = homeY = 0;
    visible = 0;
    // Position, alpha and brightness stay as they were; the picture that comes next sets them.
    motion = {};
    fade = {};
    animation = {};
    zoom = {};
    rotation = {};
    orbit = {};
    rain = {};
    mosaic = 0;
    mono = 0;
    forceReload = 0;
    scrollMode = 0;
    effectMode = 0;
}

// In accelerated mode a bitmap counts only once batch is set; the create calls set it when the GPU
// is ready, and RestoreDeviceObjects sets it again after device loss. Software mode needs just the
// bitmap.
bool Sprite::IsLoaded() const {
    if (!bitmap) return false;
    return Accelerated() ? batch : true;
}

void Sprite::ResetAnimationFields() {
    x = y = 0;
    motion = {};
    fade = {};
    brightness = alpha = 255;
    animation = {};
    mosaic = 0;
    mono = 0;
    tag = 0;
}

// Reloads only when forced, when no bitmap is held, or when the path differs from the stored name
// ignoring ASCII case. Loading the same path again keeps the pixels and only resets animation
// state and visibility. A null path is treated as the empty string.
bool Sprite::LoadPicture(const char* path, uint8_t hiddenLoad) {
    const char* p = path ? path : "";
    if (forceReload || !bitmap || lumeno::AsciiCaseCompare(p, name) != 0) {
        // Clear also zeroes forceReload, so one AdjustRgb or AdjustHsv forces just the next load.
        Clear();
        window = lumeno::Engine().display ? lumeno::Engine().display->GetWindow() : nullptr;
        // The name is stored before loading, so the next call's case-insensitive comparison can
        // match it.
        std::snprintf(name, sizeof name, "%s", p);
        bitmap = std::make_unique<Surface>();
        if (!bitmap->LoadImage(p, hiddenLoad)) {
            // On failure the sprite is left cleared with no bitmap, and the call returns what
            // SystemError gives back.
            Clear();
            return lumeno::SystemError(kTag, 439, Sj("ファイルが開けません"), p);
        }
        width = bitmap->GetWidth();
        height = bitmap->GetHeight();
        // In accelerated mode a picture loaded while the GPU is not ready leaves batch false, so
        // the sprite is not loaded and the call fails. RestoreDeviceObjects can set batch later.
        batch = !Accelerated() || gpu::Ready();
        if (!batch) return false;
    }
    loadTime = lumeno::platform::TimeGetTime();
    ResetAnimationFields();
    // At least one frame, so later clamps to frameCount - 1 never go below zero.
    animation.frameCount = std::max(1, bitmap->GetFrameCount());
    visible = !hiddenLoad;
    return true;
}

// Unlike LoadPicture, a box is visible at once and gets full alpha and brightness here. A failed
// Create leaves no bitmap behind.
bool Sprite::CreateBox(int w, int h, int frames, uint8_t fillOpaque, uint8_t renderTarget) {
    Clear();
    bitmap = std::make_unique<Surface>();
    if (!bitmap->Create(w, h, frames, fillOpaque, renderTarget) || !bitmap->IsReady()) {
        bitmap.reset();
        return lumeno::SystemError(kTag, 523, Sj("ボックスが作れません"), "");
    }
    batch = !Accelerated() || gpu::Ready();
    if (!batch) return false;
    visible = 1;
    alpha = 255;
    brightness = 255;
    width = w;
    height = h;
    x = y = 0;
    animation.frameCount = bitmap->GetFrameCount();
    return true;
}

// Fills the box with the configured window colour at full opacity and marks it as having alpha.
// Window type 1 then sets the sprite's alpha to the configured window alpha.
bool Sprite::CreateMessageBox(int px, int py, int w, int h) {
    Clear();
    std::snprintf(name, sizeof name, "%s", "MESSAGE_BOX");
    bitmap = std::make_unique<Surface>();
    if (!bitmap->Create(w, h, 1, 0, 0) || !bitmap->IsReady()) {
        bitmap.reset();
        return lumeno::SystemError(kTag, 591, Sj("メッセージボックスが作れません"), "");
    }
    const auto& win = lumeno::Settings().Window;
    // Each setting keeps only its low 8 bits: Red 300, Green 0, Blue 16 gives 0xFF2C0010.
    uint32_t colour = 0xFF000000u | uint32_t(win.Red & 255) << 16 | uint32_t(win.Green & 255) << 8 | uint32_t(win.Blue & 255);
    bitmap->Fill(colour, 0);
    bitmap->SetHasAlpha(1);
    batch = !Accelerated() || gpu::Ready();
    if (!batch) return false;
    visible = 1;
    SetPosition(px, py);
    brightness = 255;
    width = w;
    height = h;
    SetWindowType(1);
    return true;
}

// Text sprites hold no bitmap, so IsLoaded reports false for them. They start hidden. Software
// drawing goes through the text module, and the accelerated path skips them.
bool Sprite::CreateTextSprite(const char* t, void* f, int colour, int param1, int param2, int w, int h,
                                  uint8_t flag) {
    Clear();
    text = t ? t : "";
    textGeneration = ++g_textGeneration;
    hasText = true;
    font = f;
    textColor = colour;
    textParam1 = param1;
    textParam2 = param2;
    textFlag = flag;
    width = w;
    height = h;
    alpha = fade.alphaTarget = brightness = 255;
    fade.alphaStep = 0;
    visible = 0;
    SetPosition(0, 0);
    textLimit = 10000;
    textId = -1;
    return true;
}

bool Sprite::CreateLabel(const char* t, void* f, int colour, int param, uint8_t flag) {
    Clear();
    text = t ? t : "";
    textGeneration = ++g_textGeneration;
    font = f;
    textColor = colour;
    textParam1 = param;
    textFlag = flag;
    // a UTF-8 game's label is as wide as its glyphs (a Shift-JIS game's: 14 pixels per byte)
    width = lumeno::platform::Utf8Game() ? lumeno::text::LabelWidth(static_cast<lumeno::text::TextFont*>(f), text) + 4
                                         : 14 * int(text.size()) + 4;
    // With the Shift-JIS width above, a 6-byte text gives 14 * 6 + 4 = 88 pixels. The height is 32
    // whatever the font.
    height = 32;
    bitmap = std::make_unique<Surface>();
    if (!bitmap->Create(width, height, 1, 0, 0) || !bitmap->IsReady()) {
        bitmap.reset();
        return false;
    }
    bitmap->SetHasAlpha(1);
    // The label's pixels are drawn and uploaded as frame 0 only here.
    lumeno::text::DrawLabel(*this);
    bitmap->Upload(0);
    batch = !Accelerated() || gpu::Ready();
    if (!batch) return false;
    alpha = fade.alphaTarget = brightness = 255;
    fade.alphaStep = 0;
    visible = 1;
    SetPosition(0, 0);
    motion.vx = motion.vy = 0;
    textLimit = 10000;
    textId = -1;
    return true;
}

// Software mode has no rain and reports success. The drop count is held to 1..300 and the speed to
// at least 1. A request that matches a sprite already raining keeps its precomputed streaks and
// its place in the cycle.
bool Sprite::CreateRain(int drops, int angle, int speed, uint32_t colour) {
    if (!Accelerated()) return true;
    drops = std::clamp(drops, 1, 300);
    speed = std::max(speed, 1);
    if (effectMode == 3 && rain.drops == drops && rain.angle == angle && rain.speed == speed &&
        uint32_t(textColor) == colour)
        return true;
    // Clear empties rain, so a changed request rebuilds everything. If the GPU is not ready, the
    // sprite is left cleared and the call still reports success.
    Clear();
    if (!gpu::Ready()) return true;
    effectMode = 3;
    rain.drops = drops;
    rain.angle = angle;
    rain.speed = speed;
    textColor = int32_t(colour);
    rain.first = rain.frame = 0;
    // One fixed-seed generator for every rain sprite: the same sequence of calls gives the same
    // drop layout.
    static std::minstd_rand rng(20090131);
    const double theta = angle * M_PI / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    // 60 animation frames x drops x 4 floats (x0, y0, x1, y1). Frame k's segments sit together, so
    // DrawRain can pass one contiguous run of drops lines.
    rain.data.assign(size_t(60) * drops * 4, 0.0f);
    for (int d = 0; d < drops; ++d) {
        // Each drop starts at x 0..1023 and y 0..499, with a streak length of 20 to 38 in steps of
        // 2.
        int px = int(rng() & 1023), py = int(rng() % 500);
        int len = int(rng() % 10) * 2 + 20;
        // Gives the far end of a streak of length len from (px, py): x moves back by cos and y
        // down by sin. It reads px and py when called, so after the start moves on it gives the
        // next segment's end.
        auto end = [&](int* x1, int* y1) {
            *x1 = int(px - c * len);
            *y1 = int(py + s * len);
        };
        int x1, y1;
        end(&x1, &y1);
        for (int k = 0; k < 60; ++k) {
            // A streak crossing the left or right edge is cut there: xc clamps the end x, yc
            // slides y along the same line, and xe recomputes x from that y. Example: angle 0 (c
            // 1, s 0), px 5, len 20 gives x1 -15, xc 0, yc py, and since y1 == py, xe stays 0.
            int xc = std::clamp(x1, 0, 1023);
            int yc = x1 == px ? y1 : int(py + (xc - px) * (s * len / double(x1 - px)));
            int xe = y1 == py ? xc : int(px - (yc - py) * (c * len / double(y1 - py)));
            float* seg = &rain.data[(size_t(k) * drops + d) * 4];
            seg[0] = float(px);
            seg[1] = float(py);
            seg[2] = float(xe);
            seg[3] = float(yc);
            // The next segment starts where this one ended. x wraps by 1024 both ways (-15 becomes
            // 1009), while y wraps only past 599.
            px = x1;
            py = y1;
            if (px < 0) px += 1024;
            if (px > 1023) px -= 1024;
            if (py > 599) py -= 600;
            end(&x1, &y1);
        }
    }
    visible = 1;
    return true;
}

uint8_t Sprite::DrawRain() {
    if (rain.data.empty() || rain.drops <= 0) return 0;
    // In background-off mode the streaks draw white instead of the chosen colour.
    uint32_t colour = lumeno::render::BackgroundOff() ? 0xFFFFFFFFu : uint32_t(textColor);
    bool ok = gpu::DrawLines(&rain.data[size_t(rain.frame) * rain.drops * 4], rain.drops, colour);
    // All rain sprites count this one value down. When it runs out, it reloads from this sprite's
    // speed and the cycle moves one frame: with speed 3 and one rain sprite, every third draw.
    if (--g_rainCounter < 1) {
        g_rainCounter = rain.speed;
        if (++rain.frame > 59) rain.frame = 0;
        // GetDrawnState reports first, so each step of the cycle shows up as a change.
        rain.first = rain.frame * 2 * rain.drops;
    }
    return ok ? 1 : 0;
}

// After device loss, IsLoaded is false in accelerated mode until RestoreDeviceObjects finds the
// GPU ready again.
void Sprite::ReleaseDeviceObjects() { batch = false; }

bool Sprite::RestoreDeviceObjects() {
    // A sprite with no bitmap has nothing to restore and reports success.
    if (!bitmap) return true;
    batch = gpu::Ready();
    return batch;
}

void Sprite::SetPosition(int px, int py) {
    // Places are 16.16 fixed point: a place from a damaged record or a wild script value is held at
    // the edge of that range.
    px = std::clamp(px, -32767, 32767);
    py = std::clamp(py, -32767, 32767);
    // The move target is set to the new place as well, so any velocity set next is snapped back
    // here on the first StepMotion and stops. Example: px 40000 is held at 32767 and stored as
    // 32767 * 65536.
    x = motion.targetX = px * 65536;
    y = motion.targetY = py * 65536;
    homeX = px;
    homeY = py;
}

void Sprite::SetVelocity(int nvx, int nvy) {
    if (!IsLoaded()) return;
    motion.vx = nvx;
    motion.vy = nvy;
}

void Sprite::SetMoveTarget(int px, int py) {
    if (!IsLoaded()) return;
    // Unlike SetPosition, a target is cut to 16 bits rather than clamped: 40000 becomes -25536.
    motion.targetX = int32_t(int16_t(px)) * 65536;
    motion.targetY = int32_t(int16_t(py)) * 65536;
}

void Sprite::SetScrollMode(int mode) {
    if (!IsLoaded()) return;
    // Mode 2 needs the accelerated path, so software mode gets 0 instead.
    scrollMode = (mode == 2 && !Accelerated()) ? 0 : mode;
}

void Sprite::SetAlpha(int a) {
    a = std::clamp(a, 0, 255);
    // Making the target the new value and the step zero ends any running fade.
    alpha = fade.alphaTarget = a;
    fade.alphaStep = 0;
}

void Sprite::FadeTo(int target, int step) {
    if (!IsLoaded()) return;
    // Only the step is clamped. The target is taken as given, and StepMotion ends the fade once
    // alpha passes it.
    fade.alphaTarget = target;
    fade.alphaStep = std::clamp(step, -255, 255);  // a larger step gets there in one frame all the same
}

void Sprite::SetBrightness(int b) { brightness = std::clamp(b, 0, 255); }
void Sprite::SetBrightnessStep(int s) {
    if (IsLoaded()) fade.brightnessStep = std::clamp(s, -255, 255);
}
void Sprite::SetMosaic(int m) { mosaic = std::clamp(m, 0, 255); }
void Sprite::SetMono(uint8_t m) {
    if (IsLoaded()) mono = m;
}

// Type 1 takes the configured window alpha and type 2 full alpha. Any other type leaves alpha as
// it is.
void Sprite::SetWindowType(int type) {
    windowType = uint32_t(type);
    if (type == 1) SetAlpha(lumeno::Settings().Window.Alpha);
    if (type == 2) SetAlpha(255);
}

void Sprite::SetHasAlpha(uint8_t v) {
    if (bitmap) bitmap->SetHasAlpha(v);
}
uint8_t Sprite::HasAlpha() const { return bitmap ? bitmap->HasAlpha() : 0; }

// Edits frame 0 in place across width x height pixels from the start of the lock. It sets
// forceReload, so the next LoadPicture reads the file again even for the same path.
bool Sprite::AdjustRgb(int redPct, int greenPct, int bluePct) {
    if (!IsLoaded()) return false;
    forceReload = 1;
    uint32_t* px = nullptr;
    int pitch = 0;
    if (bitmap->Lock(0, &pitch, &px) != 0 || !px) return false;
    lumeno::ScaleRgb(px, redPct, greenPct, bluePct, bitmap->GetWidth() * bitmap->GetHeight());
    bitmap->Unlock(0);
    return true;
}

// Same in-place edit and forced reload as AdjustRgb, with the hue, saturation and value change.
bool Sprite::AdjustHsv(int hueShift, int satPct, int valPct) {
    if (!IsLoaded()) return false;
    forceReload = 1;
    uint32_t* px = nullptr;
    int pitch = 0;
    if (bitmap->Lock(0, &pitch, &px) != 0 || !px) return false;
    lumeno::AdjustHsvPixels(px, hueShift, satPct, valPct, bitmap->GetWidth() * bitmap->GetHeight());
    bitmap->Unlock(0);
    return true;
}

// Copies a w x h block from (sx, sy) of the source frame to the top-left of the own frame, row by
// row using each surface's byte pitch. A negative w or h means this sprite's full size.
bool Sprite::CopyFrom(Surface* source, int sx, int sy, int sourceFrame, int ownFrame, int w, int h) {
    if (!IsLoaded() || !source || !source->IsReady()) return false;
    if (w < 0) w = bitmap->GetWidth();
    if (h < 0) h = bitmap->GetHeight();
    // Kept inside both surfaces even when a caller asks for more.
    w = std::min({w, bitmap->GetWidth(), source->GetWidth() - sx});
    h = std::min({h, bitmap->GetHeight(), source->GetHeight() - sy});
    // A negative start or an empty block fails before any lock is taken.
    if (sx < 0 || sy < 0 || w <= 0 || h <= 0) return false;
    uint32_t *src = nullptr, *dst = nullptr;
    int sp = 0, dp = 0;
    if (source->Lock(sourceFrame, &sp, &src) != 0 || !src) return false;
    // If the own lock fails, the source lock is released first, so no surface stays locked.
    if (bitmap->Lock(ownFrame, &dp, &dst) != 0 || !dst) {
        source->Unlock(sourceFrame);
        return false;
    }
    for (int r = 0; r < h; ++r)
        std::memcpy(reinterpret_cast<uint8_t*>(dst) + size_t(r) * dp,
                    reinterpret_cast<uint8_t*>(src) + size_t(sy + r) * sp + size_t(sx) * 4, size_t(w) * 4);
    bitmap->Unlock(ownFrame);
    source->Unlock(sourceFrame);
    return true;
}

void Sprite::SetZoom(float zx, float zy) {
    if (!IsLoaded()) return;
    zoom.x = zoom.targetX = zx;
    zoom.y = zoom.targetY = zy;
    // Clearing the steps and matching the targets stops any running zoom.
    zoom.stepX = zoom.stepY = 0;
}
// Steps run toward the target in StepMotion. After SetZoom alone the target equals the current
// zoom, so a step without SetZoomTarget snaps back at once.
void Sprite::SetZoomStep(float sx, float sy) {
    if (!IsLoaded()) return;
    zoom.stepX = sx;
    zoom.stepY = sy;
}
void Sprite::SetZoomTarget(float tx, float ty) {
    if (!IsLoaded()) return;
    zoom.targetX = tx;
    zoom.targetY = ty;
}

// Rotation exists only on the accelerated path: in software mode the call does nothing and reports
// success.
bool Sprite::SetRotation(float angle) {
    if (!Accelerated()) return true;
    if (!IsLoaded()) return false;
    rotation.angle = rotation.target = angle;
    rotation.step = 0;
    return true;
}
void Sprite::SetRotationTarget(float t) {
    if (Accelerated() && IsLoaded()) rotation.target = t;
}
void Sprite::SetRotationStep(float s) {
    if (Accelerated() && IsLoaded()) rotation.step = s;
}
void Sprite::SetRotationNote(int n) {
    if (Accelerated() && IsLoaded()) rotation.note = n;
}
void Sprite::SetOrbit(float step, int tilt) {
    if (!Accelerated() || !IsLoaded()) return;
    // Each new orbit starts at 90 degrees.
    orbit.angle = 90.0f;
    orbit.step = step;
    orbit.tilt = tilt;
}
void Sprite::SetOrbitRadius(int rx, int ry) {
    if (!Accelerated() || !IsLoaded()) return;
    orbit.radiusX = std::clamp(rx, -32767, 32767);
    orbit.radiusY = std::clamp(ry, -32767, 32767);
}
void Sprite::SetOrbitAngle(float a) {
    if (Accelerated() && IsLoaded()) orbit.angle = a;
}

// A positive n is held below frameCount (9 with 4 frames gives 3). Zero or a negative n restarts
// at frame 0 and also resets the step to forward.
void Sprite::SetFrame(int n) {
    if (!IsLoaded()) return;
    if (n > 0) {
        animation.frame = std::min(n, animation.frameCount - 1);
    } else {
        animation.frame = 0;
        animation.frameStep = 1;
    }
}

void Sprite::SetPingPong(uint8_t v) {
    if (!IsLoaded()) return;
    animation.pingPong = v;
    // Turning ping-pong off resets the step to +1, so a step that ping-pong had reversed no longer
    // counts frames down.
    if (!v) animation.frameStep = 1;
}

void Sprite::SetFrameDelay(int d) {
    if (!IsLoaded()) return;
    // The countdown is reset as well, so the next frame change waits the full new delay.
    animation.frameDelay = animation.frameCountdown = d;
}

// Hidden, text or unloaded sprites never hit. The point must fall inside the bitmap at the
// sprite's whole-pixel place, and the current frame's pixel there must have non-zero alpha.
bool Sprite::HitTest(int px, int py) {
    if (!IsLoaded() || !visible || hasText) return false;
    // x and y are 16.16 fixed point; shifting right by 16 gives whole pixels, rounding negatives
    // downward.
    int left = x >> 16, top = y >> 16;
    int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    if (px < left || py < top || px >= left + w || py >= top + h) return false;
    uint32_t* bits = nullptr;
    int pitch = 0;
    if (bitmap->Lock(animation.frame, &pitch, &bits, Surface::kReadOnly) != 0 || !bits) return false;
    uint32_t p = *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(bits) + size_t(py - top) * pitch +
                                              size_t(px - left) * 4);
    bitmap->Unlock(animation.frame);
    return (p >> 24) != 0;
}

// Advances one frame of place, brightness, alpha, zoom and, on the accelerated path, rotation.
// Place stops at the move target once the velocity carries it past. Scrolling sprites on the
// accelerated path keep moving, and DrawAccelerated wraps them.
void Sprite::StepMotion(bool accelerated) {
    // A velocity from a wild script value or a damaged record stops at the edge of the places that
    // 16.16 fixed point can carry instead of wrapping around.
    constexpr int64_t kEdge = int64_t(32767) * 65536;
    // Example: x at 32760 pixels with vx 10 * 65536 would reach 32770 and is held at 32767.
    x = int32_t(std::clamp<int64_t>(int64_t(x) + motion.vx, -kEdge, kEdge));
    y = int32_t(std::clamp<int64_t>(int64_t(y) + motion.vy, -kEdge, kEdge));
    if (!(accelerated && scrollMode != 0)) {
        if ((motion.vx > 0 && x > motion.targetX) || (motion.vx < 0 && x < motion.targetX)) {
            x = motion.targetX;
            motion.vx = 0;
        }
        if ((motion.vy > 0 && y > motion.targetY) || (motion.vy < 0 && y < motion.targetY)) {
            y = motion.targetY;
            motion.vy = 0;
        }
    }
    // Brightness has no target: it runs until it hits 0 or 255, and then the step stops.
    if (fade.brightnessStep != 0) {
        brightness += fade.brightnessStep;
        if (brightness > 255) {
            brightness = 255;
            fade.brightnessStep = 0;
        } else if (brightness < 0) {
            brightness = 0;
            fade.brightnessStep = 0;
        }
    }
    if (fade.alphaStep != 0) {
        alpha += fade.alphaStep;
        // Example: alpha 0, target 255, step 100 goes 100, 200, then 300 passes the target and is
        // set to 255 with the step cleared.
        if ((fade.alphaStep > 0 && alpha > fade.alphaTarget) || (fade.alphaStep < 0 && alpha < fade.alphaTarget)) {
            alpha = fade.alphaTarget;
            fade.alphaStep = 0;
        }
    }
    // Zoom and rotation stop on reaching the target as well as on passing it.
    auto zoomAxis = [](float& value, float& step, float target) {
        if (step == 0) return;
        value += step;
        if ((step > 0 && value >= target) || (step < 0 && value <= target)) {
            value = target;
            step = 0;
        }
    };
    zoomAxis(zoom.x, zoom.stepX, zoom.targetX);
    zoomAxis(zoom.y, zoom.stepY, zoom.targetY);
    if (accelerated) zoomAxis(rotation.angle, rotation.step, rotation.target);
}

void Sprite::StepFrameAnimation() { animation.Step(); }

// Runs only while animating. Each change waits frameDelay calls, and with a delay of 0 or 1 the
// frame changes on every call. Ping-pong reverses at loopStart or the last frame. Otherwise, past
// the end the frame holds on the last one when playOnce is set, or else jumps back to loopStart.
// Example: 4 frames, ping-pong from 0 gives 1, 2, 3 (reverse), 2, 1, 0 (reverse), 1.
void Sprite::Animation::Step() {
    Animation& a = *this;
    if (!a.animating) return;
    if (--a.frameCountdown > 0) return;
    a.frameCountdown = a.frameDelay;
    a.frame += a.frameStep;
    if (a.pingPong) {
        if (a.frame <= a.loopStart || a.frame >= a.frameCount - 1) a.frameStep = -a.frameStep;
    } else if (a.frame >= a.frameCount) {
        a.frame = a.playOnce ? a.frameCount - 1 : a.loopStart;
    }
}

// target is used only by the software path; scale and origin only by the accelerated one.
uint8_t Sprite::Draw(int offsetX, int offsetY, uint8_t advance, Surface* target, float scaleX, float scaleY,
                         int originX, int originY) {
    if (Accelerated()) return DrawAccelerated(offsetX, offsetY, advance, scaleX, scaleY, originX, originY);
    return DrawSoftware(offsetX, offsetY, target);
}

// Runs the three-step software sequence once, with the whole target as the clip.
uint8_t Sprite::DrawSoftware(int offsetX, int offsetY, Surface* target) {
    if (!visible) return 1;
    if (!target && lumeno::Engine().display) {
        // Drawn into the composed frame from outside the composition: the next frame is whole again.
        target = lumeno::Engine().display->GetBackBuffer();
        lumeno::Engine().display->Invalidate();
    }
    if (!target || !target->IsReady()) return 1;
    const ScreenRect all{0, 0, target->GetWidth(), target->GetHeight()};
    BeginSoftwareDraw(offsetX, offsetY, all.right, all.bottom);
    DrawSoftwareClipped(offsetX, offsetY, *target, all);
    EndSoftwareDraw();
    return 1;
}

// The frame's place adds its own offset inside the sprite, the draw offset and the whole-pixel
// position. The result says whether any part lies on the target: a 20-wide frame at x -30 ends at
// -10, so it does not.
bool Sprite::SoftwareFrameRect(int offsetX, int offsetY, int targetW, int targetH, ScreenRect* frameRect) const {
    if (!IsLoaded() || !bitmap->IsReady()) return false;
    int f = std::clamp(animation.frame, 0, bitmap->GetFrameCount() - 1);
    int fw = bitmap->GetFrameW(f), fh = bitmap->GetFrameH(f);
    int sx = bitmap->GetFrameX(f) + offsetX + (x >> 16), sy = bitmap->GetFrameY(f) + offsetY + (y >> 16);
    *frameRect = {sx, sy, sx + fw, sy + fh};
    return sx + fw > 0 && sx < targetW && sy + fh > 0 && sy < targetH;
}

// Gives the top-left of the zoomed picture, so it grows about its horizontal centre and,
// vertically, about its bottom edge in zoom mode 1 or its centre otherwise. Example: width 100 at
// x 0 with zoom 2 gives 50 - 100 = -50. Results are cut to whole numbers toward zero.
void Sprite::ZoomOrigin(int offsetX, int offsetY, float* px, float* py) const {
    int hw = width / 2, hh = height / 2;
    float zx = float((x >> 16) + offsetX), zy = float((y >> 16) + offsetY);
    zx += hw - hw * zoom.x;
    zy += zoom.mode == 1 ? height - height * zoom.y : hh - hh * zoom.y;
    *px = float(int(zx));
    *py = float(int(zy));
}

// Steps motion once and returns the target rectangle the sprite will cover, or an empty one when
// it draws nothing. softwareDrawn tells EndSoftwareDraw whether to step frames. Text sprites
// report their bounds but never set it.
ScreenRect Sprite::BeginSoftwareDraw(int offsetX, int offsetY, int targetW, int targetH) {
    softwareDrawn = false;
    const ScreenRect all{0, 0, targetW, targetH};
    if (!visible) return {};
    if (hasText) return lumeno::render::Intersect(lumeno::text::TextSpriteBounds(*this), all);
    if (!IsLoaded() || !bitmap->IsReady()) return {};
    StepMotion(false);
    ScreenRect frame;
    if (!SoftwareFrameRect(offsetX, offsetY, targetW, targetH, &frame)) return {};
    // Set before the zoom checks, so a sprite zoomed to nothing still steps its frames.
    softwareDrawn = true;
    if (zoom.x != 1.0f || zoom.y != 1.0f) {
        if (zoom.x == 0 || zoom.y == 0) return {};
        float px = 0, py = 0;
        ZoomOrigin(offsetX, offsetY, &px, &py);
        // Zoomed size is cut toward zero; a 3-pixel picture at zoom 0.2 gives 0 and covers
        // nothing.
        const int w = int(float(bitmap->GetWidth()) * zoom.x), h = int(float(bitmap->GetHeight()) * zoom.y);
        if (w <= 0 || h <= 0) return {};
        return lumeno::render::Intersect({int(px), int(py), int(px) + w, int(py) + h}, all);
    }
    return lumeno::render::Intersect(frame, all);
}

void Sprite::EndSoftwareDraw() {
    if (softwareDrawn) StepFrameAnimation();
    softwareDrawn = false;
}

// Writes only inside clip, so one region can be redrawn at a time with the pixels a whole draw
// would give. It steps nothing itself: BeginSoftwareDraw and EndSoftwareDraw do.
void Sprite::DrawSoftwareClipped(int offsetX, int offsetY, Surface& target, const ScreenRect& clip) {
    if (!visible || !target.IsReady()) return;
    const int TW = target.GetWidth(), TH = target.GetHeight();
    const ScreenRect c = lumeno::render::Intersect(clip, {0, 0, TW, TH});
    if (c.Empty()) return;
    if (hasText) {
        lumeno::text::DrawTextSprite(*this, target, c);
        return;
    }
    ScreenRect frame;
    if (!SoftwareFrameRect(offsetX, offsetY, TW, TH, &frame)) return;
    const int f = std::clamp(animation.frame, 0, bitmap->GetFrameCount() - 1);
    uint32_t* dstBase = target.GetBits(0);
    const uint32_t* srcBase = bitmap->GetBits(f);
    if (!dstBase || !srcBase) return;
    const int bw = bitmap->GetWidth();
    const bool vec = lumeno::HasVectorUnit();
    const bool alphaPic = bitmap->HasAlpha() != 0;
    if (zoom.x != 1.0f || zoom.y != 1.0f) {
        float px = 0, py = 0;
        ZoomOrigin(offsetX, offsetY, &px, &py);
        // ZoomBlend gets no sprite alpha, brightness, mosaic or mono. Its blending uses each
        // source pixel's alpha.
        lumeno::ZoomBlend(dstBase, TW, srcBase, px, py, zoom.x, zoom.y, float(bw), float(bitmap->GetHeight()), TW, TH,
                          c.left, c.top, c.right, c.bottom);
        return;
    }
    // The part of the frame on the target; a mosaic lays its blocks from there.
    const ScreenRect on = lumeno::render::Intersect(frame, {0, 0, TW, TH});
    // The source start shifts by however much the frame is cut off at the target's left or top: a
    // frame at x -30 starts reading at its column 30.
    const int srcX = bitmap->GetFrameX(f) + (on.left - frame.left), srcY = bitmap->GetFrameY(f) + (on.top - frame.top);
    // Block size is (mosaic >> 4) + 1: mosaic 16 gives 2 and 255 gives 16, and MosaicCopy rounds
    // that down to even. The clip is passed relative to the frame's visible part, so the blocks
    // line up as in a whole draw.
    if ((mosaic >= 16) && (alphaPic || !mono)) {
        lumeno::MosaicCopy(dstBase + size_t(on.top) * TW + on.left, TW, srcBase + size_t(srcY) * bw + srcX,
                           on.right - on.left, on.bottom - on.top, bw, (mosaic >> 4) + 1, c.left - on.left,
                           c.top - on.top, c.right - on.left, c.bottom - on.top);
        return;
    }
    const ScreenRect d = lumeno::render::Intersect(on, c);
    if (d.Empty()) return;
    const int cw = d.right - d.left, ch = d.bottom - d.top;
    uint32_t* dst = dstBase + size_t(d.top) * TW + d.left;
    const uint32_t* src = srcBase + size_t(srcY + d.top - on.top) * bw + srcX + (d.left - on.left);
    // Pictures with alpha: at full alpha they blend, dimmed when brightness is below 255. Partial
    // alpha blends faded without brightness, and alpha 0 draws nothing. Pictures without alpha
    // ignore the sprite's alpha entirely.
    if (alphaPic && alpha >= 255) {
        if (brightness >= 255)
            (vec ? lumeno::BlendOver : lumeno::BlendOverScalar)(dst, TW, src, cw, ch, bw);
        else
            (vec ? lumeno::BlendOverDimmed : lumeno::BlendOverDimmedScalar)(dst, TW, src, cw, ch, bw, brightness);
    } else if (alphaPic && alpha >= 1) {
        (vec ? lumeno::BlendOverFaded : lumeno::BlendOverFadedScalar)(dst, TW, src, cw, ch, bw, alpha);
    } else if (alphaPic) {
        // fully faded out: nothing to draw
    } else if (mono) {
        lumeno::CopyMono(dst, TW, src, cw, ch, bw);
    } else if (brightness >= 255) {
        lumeno::CopyRows(dst, TW, src, cw, ch, bw);
    } else {
        (vec ? lumeno::CopyDimmed : lumeno::CopyDimmedScalar)(dst, TW, src, cw, ch, bw, brightness);
    }
}

// Rain sprites draw their streaks, and text sprites draw nothing here. With advance set, motion
// steps before the draw and frames after it, so a call with advance 0 redraws the same state.
uint8_t Sprite::DrawAccelerated(int offsetX, int offsetY, uint8_t advance, float scaleX, float scaleY, int originX,
                                    int originY) {
    if (!visible) return 1;
    if (effectMode != 0) return DrawRain();
    if (hasText) return 1;
    if (!IsLoaded()) return 0;
    if (advance) StepMotion(true);
    const float a = rotation.angle * kDeg;
    // Mode 1 wraps the place by one picture size, so the tiled copies drawn below always cover the
    // view. Example: width 200 moving left jumps from x -200 to 0.
    if (scrollMode == 1) {
        if (motion.vx < 0 && -width >= (x >> 16)) x += width * 65536;
        if (motion.vx > 0 && x >= 0) x -= width * 65536;
        if (motion.vy < 0 && -height >= (y >> 16)) y += height * 65536;
        if (motion.vy > 0 && y >= 0) y -= height * 65536;
    } else if (scrollMode == 2) {
        // Mode 2 recentres the picture on the 1024 x 600 scene once it has moved c (the width
        // times the cosine of the rotation) from the centre.
        int c = int(std::cos(a) * width), cx = 512 - width / 2, cy = 300 - height / 2;
        if ((motion.vx < 0 && cx - c >= (x >> 16)) || (motion.vx > 0 && (x >> 16) >= c + cx)) {
            x = cx * 65536;
            y = cy * 65536;
        }
    }
    float zx = zoom.x, zy = zoom.y;
    float px = float(x >> 16), py = float(y >> 16);
    // Adds an ellipse offset of radiusX cos and radiusY sin of the orbit angle. The angle advances
    // on every draw, even with advance 0. A tilt turns the offset by -tilt degrees.
    if (orbit.step != 0) {
        orbit.angle += orbit.step;
        float r = orbit.angle * kDeg;
        float ox = orbit.radiusX ? orbit.radiusX * std::cos(r) : 0.0f;
        float oy = orbit.radiusY ? orbit.radiusY * std::sin(r) : 0.0f;
        if (orbit.tilt != 0) {
            float t = orbit.tilt * kDeg;
            px += std::cos(-t) * ox - std::sin(-t) * oy;
            py += std::sin(-t) * ox + std::cos(-t) * oy;
        } else {
            px += ox;
            py += oy;
        }
    }
    float hw = float(width / 2), hh = float(height / 2);
    // Mode 0 scales the place about the scene centre (512, 300), so zoom also moves pictures
    // toward or away from the middle: zoom 2 at px 612 gives 2 * 100 + 512 = 712. Mode 1 keeps the
    // bottom centre still, and mode 2 the centre.
    if (zoom.mode == 0) {
        px = zx * (px - 512) + 512;
        py = zy * (py - 300) + 300;
    } else if (zoom.mode == 1) {
        px += hw - zx * hw;
        py += height - zy * height;
    } else if (zoom.mode == 2) {
        px += hw - zx * hw;
        py += hh - zy * hh;
    }
    float rcx, rcy;
    // The rotation centre is relative to the drawn picture's top-left: bottom centre in mode 1,
    // scene centre in mode 2, picture centre otherwise.
    if (rotation.centreMode == 1) {
        rcx = width * zx * 0.5f;
        rcy = height * zy;
    } else if (rotation.centreMode == 2) {
        rcx = 512 - px;
        rcy = 300 - py;
    } else {
        rcx = width * zx * 0.5f;
        rcy = height * zy * 0.5f;
    }
    float tx = offsetX + px, ty = offsetY + py;
    // Alpha goes in the top byte and brightness in each colour byte: alpha 128 with brightness 255
    // gives 0x80FFFFFF.
    uint32_t colour = uint32_t(std::clamp(alpha, 0, 255)) << 24 | uint32_t(std::clamp(brightness, 0, 255)) * 0x010101u;
    float sx = zx, sy = zy;
    // The full-screen scale applies to size, rotation centre and place alike; the fit origin is
    // added after scaling.
    if (scaleX != 1.0f || scaleY != 1.0f) {
        sx *= scaleX;
        sy *= scaleY;
        rcx *= scaleX;
        rcy *= scaleY;
        tx *= scaleX;
        ty *= scaleY;
    }
    rcx += originX;
    rcy += originY;
    tx += originX;
    ty += originY;
    int f = std::clamp(animation.frame, 0, std::max(0, bitmap->GetFrameCount() - 1));
    void* tex = bitmap->GetTexture(f);
    if (!tex) return 0;
    const float dw = width * sx, dh = height * sy;
    auto draw = [&](float ox, float oy, float cxo, float cyo) {
        return gpu::DrawTexture(tex, tx + ox, ty + oy, dw, dh, rotation.angle, rcx + cxo, rcy + cyo, colour);
    };
    // Only the main copy's result decides the call's result.
    if (!draw(0, 0, 0, 0)) return 0;
    // Mode 1 adds a copy one picture right and/or below along each moving axis. Mode 2 adds two
    // copies on each side, with the rotation centre shifted back, so the row turns as one strip.
    if (scrollMode == 1) {
        float W = width * scaleX, H = height * scaleY;
        if (motion.vx != 0) draw(W, 0, 0, 0);
        if (motion.vy != 0) draw(0, H, 0, 0);
        if (motion.vx != 0 && motion.vy != 0) draw(W, H, 0, 0);
    } else if (scrollMode == 2) {
        float W = width * scaleX;
        draw(-W, 0, W, 0);
        draw(W, 0, -W, 0);
        draw(-2 * W, 0, 2 * W, 0);
        draw(2 * W, 0, -2 * W, 0);
    }
    if (advance) StepFrameAnimation();
    return 1;
}

bool Sprite::IsStill() const {
    // What Draw skips (hidden, text, not drawable) steps nothing.
    if (!visible) return true;
    if (effectMode != 0) return false;  // rain moves on every frame
    if (hasText || !bitmap) return true;
    // A write-locked bitmap may be changing, so it does not count as still.
    if (bitmap->IsWriteLocked()) return false;
    if (motion.vx != 0 || motion.vy != 0 || fade.alphaStep != 0 || fade.brightnessStep != 0) return false;
    if (zoom.stepX != 0 || zoom.stepY != 0) return false;
    if (Accelerated() && (rotation.step != 0 || orbit.step != 0)) return false;
    // Frames are checked by stepping a copy and comparing, so a countdown that is still ticking
    // also counts as change.
    Animation next = animation;
    next.Step();
    return next == animation;
}

// Packs everything that shapes the drawn picture into a fixed array; equal arrays mean the sprite
// looks the same. The bitmap address and generation catch a replaced or redrawn surface. Floats go
// in as bit patterns. A hidden sprite leaves only visible (0) and zeros.
void Sprite::GetDrawnState(DrawnState* out) const {
    auto bits = [](float f) { return int64_t(std::bit_cast<uint32_t>(f)); };
    DrawnState& d = *out;
    d.fill(0);
    d[0] = visible;
    if (!visible) return;
    int i = 1;
    d[i++] = int64_t(reinterpret_cast<uintptr_t>(bitmap.get()));
    d[i++] = bitmap ? int64_t(bitmap->Generation()) : 0;
    d[i++] = hasText;
    d[i++] = int64_t(textGeneration);
    d[i++] = int64_t(reinterpret_cast<uintptr_t>(font));
    d[i++] = textColor;
    d[i++] = textLimit;
    d[i++] = textParam1;
    d[i++] = textParam2;
    d[i++] = textFlag;
    d[i++] = x;
    d[i++] = y;
    d[i++] = width;
    d[i++] = height;
    d[i++] = alpha;
    d[i++] = brightness;
    d[i++] = mosaic;
    d[i++] = mono;
    d[i++] = animation.frame;
    d[i++] = animation.frameCount;
    d[i++] = bits(zoom.x);
    d[i++] = bits(zoom.y);
    d[i++] = zoom.mode;
    d[i++] = bits(rotation.angle);
    d[i++] = rotation.centreMode;
    d[i++] = bits(orbit.angle);
    d[i++] = orbit.tilt;
    d[i++] = orbit.radiusX;
    d[i++] = orbit.radiusY;
    d[i++] = scrollMode;
    d[i++] = motion.vx;
    d[i++] = motion.vy;
    d[i++] = effectMode;
    d[i++] = rain.first;
    d[i++] = int64_t(batch);
}

// Hides this sprite so it does not draw into its own texture. Clears the texture to black, draws
// scene slots 0..kSceneLast except the work slot, then restores the default target. Slots up to
// kSlowPanLast pan at a third of the display pan (90 gives 30). Returns -1 when this is not a
// loaded render target or the target cannot be set.
int Sprite::RenderSceneToSurface(uint8_t advance) {
    if (!IsLoaded() || !bitmap->IsRenderTarget()) return -1;
    visible = 0;
    void* tex = bitmap->GetTexture(0);
    if (!tex || !gpu::SetTarget(tex)) return -1;
    gpu::Clear(0xFF000000u);
    bitmap->Touch();
    int pan = lumeno::Engine().display ? lumeno::Engine().display->GetPan() : 0;
    for (int slot = 0; slot <= lumeno::slot::kSceneLast; ++slot) {
        if (slot == lumeno::slot::kWork) continue;
        Sprite* s = lumeno::Engine().sprites[slot];
        if (!s) continue;
        s->Draw(slot <= lumeno::slot::kSlowPanLast ? pan / 3 : pan, 0, advance, nullptr, 1.0f, 1.0f, 0, 0);
    }
    gpu::SetTarget(nullptr);
    return 0;
}
