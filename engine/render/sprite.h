#pragma once
// Sprite: one slot of the 400-sprite pool: a picture (multi-frame surface) or a box with
// position, motion, alpha, brightness, zoom, rotation, orbit, frame animation, and the rain effect.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/surface.h"
#include "engine/render/dirty_region.h"

class Sprite {
public:
    Sprite();
    ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // Creation and release
    void Clear();
    bool LoadPicture(const char* path, uint8_t hiddenLoad);
    bool CreateBox(int width, int height, int frameCount, uint8_t fillOpaque, uint8_t renderTarget);
    bool CreateMessageBox(int x, int y, int width, int height);
    bool CreateTextSprite(const char* text, void* font, int colour, int param1, int param2, int width, int height,
                          uint8_t textFlag);
    bool CreateLabel(const char* text, void* font, int colour, int param, uint8_t textFlag);
    bool CreateRain(int drops, int angle, int speed, uint32_t colour);
    void ReleaseDeviceObjects();
    bool RestoreDeviceObjects();
    bool IsLoaded() const;

    // Position and motion
    void SetPosition(int x, int y);
    void SetVelocity(int vx, int vy);
    int GetVelocityX() const { return IsLoaded() ? motion.vx : 0; }
    int GetVelocityY() const { return IsLoaded() ? motion.vy : 0; }
    void SetMoveTarget(int x, int y);
    int GetX() const { return IsLoaded() ? x >> 16 : 1024; }
    int GetY() const { return IsLoaded() ? y >> 16 : 600; }
    int GetHomeX() const { return homeX; }
    int GetHomeY() const { return homeY; }
    int GetWidth() const { return IsLoaded() ? width : 0; }
    int GetHeight() const { return IsLoaded() ? height : 0; }
    void SetScrollMode(int mode);
    int GetScrollMode() const { return scrollMode; }

    // Alpha, brightness, colour
    void SetAlpha(int a);
    int GetAlpha() const { return alpha; }
    void FadeTo(int target, int step);
    int GetAlphaStep() const { return fade.alphaStep; }
    void SetBrightness(int b);
    int GetBrightness() const { return brightness; }
    void SetBrightnessStep(int s);
    int GetBrightnessStep() const { return fade.brightnessStep; }
    void SetMosaic(int m);
    int GetMosaic() const { return mosaic; }
    void SetMono(uint8_t m);
    void SetWindowType(int type);
    int GetWindowType() const { return int(windowType); }
    void SetHasAlpha(uint8_t v);
    uint8_t HasAlpha() const;
    bool AdjustRgb(int redPct, int greenPct, int bluePct);
    bool AdjustHsv(int hueShift, int satPct, int valPct);
    bool CopyFrom(Surface* source, int sx, int sy, int sourceFrame, int ownFrame, int w, int h);

    // Zoom, rotation, orbit
    void SetZoom(float zx, float zy);
    float GetZoomX() const { return IsLoaded() ? zoom.x : 1.0f; }
    float GetZoomY() const { return IsLoaded() ? zoom.y : 1.0f; }
    void SetZoomStep(float sx, float sy);
    void SetZoomTarget(float tx, float ty);
    float GetZoomStepX() const { return zoom.stepX; }
    float GetZoomStepY() const { return zoom.stepY; }
    void SetZoomMode(int mode) { zoom.mode = mode; }
    int GetZoomMode() const { return zoom.mode; }
    void SetRotationCentreMode(int mode) { rotation.centreMode = mode; }
    int GetRotationCentreMode() const { return rotation.centreMode; }
    bool SetRotation(float angle);
    float GetRotation() const { return rotation.angle; }
    void SetRotationTarget(float t);
    void SetRotationStep(float s);
    float GetRotationStep() const { return rotation.step; }
    void SetRotationNote(int n);
    int GetRotationNote() const { return rotation.note; }
    void SetOrbit(float step, int tilt);
    void SetOrbitRadius(int rx, int ry);
    void SetOrbitAngle(float a);
    float GetOrbitAngle() const { return orbit.angle; }

    // Visibility and frame animation
    void SetVisible(uint8_t v) { visible = v; }
    uint8_t IsVisible() const { return visible; }
    void SetFrame(int n);
    int GetFrame() const { return IsLoaded() ? animation.frame : -1; }
    int GetVisibleFrame() const { return IsLoaded() && visible ? animation.frame : -1; }
    bool IsLastFrame() const { return animation.frame + 1 == animation.frameCount; }
    int GetLastFrameIndex() const { return IsLoaded() ? animation.frameCount - 1 : -1; }
    void SetPlayOnce(uint8_t v) { animation.playOnce = v; }
    uint8_t IsPlayOnce() const { return animation.playOnce; }
    void SetAnimationStopped(uint8_t v) { animation.animating = !v; }
    void SetPingPong(uint8_t v);
    void SetFrameDelay(int d);
    void SetLoopStart(int f) { animation.loopStart = f; }
    bool HitTest(int px, int py);
    void SetFont(void* f) { font = f; }
    Surface* GetBitmap() const { return bitmap.get(); }
    const char* GetName() const { return name; }
    bool IsTextSprite() const { return hasText; }
    const std::string& GetText() const { return text; }

    // Drawing (per-frame steps, then the picture). target: null = the display's back buffer.
    uint8_t Draw(int offsetX, int offsetY, uint8_t advance, Surface* target = nullptr, float scaleX = 1.0f,
                 float scaleY = 1.0f, int originX = 0, int originY = 0);
    int RenderSceneToSurface(uint8_t advance);

    // The software composition draws a sprite in three steps, so that a frame can draw it into
    // several rectangles while stepping it once. BeginSoftwareDraw takes the steps a draw takes
    // before drawing (motion, fades, zoom) and returns the part of a targetW x targetH target the
    // sprite covers; DrawSoftwareClipped draws what falls inside clip, exactly as a whole draw puts
    // it there; EndSoftwareDraw takes the frame-animation step that follows a draw.
    lumeno::render::ScreenRect BeginSoftwareDraw(int offsetX, int offsetY, int targetW, int targetH);
    void DrawSoftwareClipped(int offsetX, int offsetY, Surface& target, const lumeno::render::ScreenRect& clip);
    void EndSoftwareDraw();

    // For the display device's "anything changed" test. IsStill: drawing the sprite in a frame
    // would change none of its own fields (no motion, fade, zoom, rotation, orbit, rain or frame
    // step under way, no surface held open for writing). GetDrawnState: everything a frame shows of
    // the sprite; two frames with equal states draw it alike.
    static constexpr int kDrawnFields = 36;
    using DrawnState = std::array<int64_t, kDrawnFields>;
    bool IsStill() const;
    void GetDrawnState(DrawnState* out) const;

    static bool IsLeadByte(uint8_t c);

    // Caller words and text parameters, kept for the text renderer.
    uint32_t tag = 0;
    int32_t textId = 0;
    void* window = nullptr;
    void* font = nullptr;
    int32_t textColor = 0, textLimit = 0, textParam1 = 0, textParam2 = 0;
    uint8_t textFlag = 0;
    uint8_t forceReload = 0;
    uint32_t loadTime = 0;

private:
    friend struct SpriteTestAccess;
    void ResetAnimationFields();
    void StepMotion(bool accelerated);
    void StepFrameAnimation();
    uint8_t DrawSoftware(int offsetX, int offsetY, Surface* target);
    // The current frame's rectangle on the target; false when none of it lands there.
    bool SoftwareFrameRect(int offsetX, int offsetY, int targetW, int targetH, lumeno::render::ScreenRect* frameRect) const;
    // Where a zoomed picture's top-left corner lands (whole pixels).
    void ZoomOrigin(int offsetX, int offsetY, float* px, float* py) const;
    uint8_t DrawAccelerated(int offsetX, int offsetY, uint8_t advance, float scaleX, float scaleY, int originX,
                            int originY);
    uint8_t DrawRain();

    // Movement toward a target, 16.16 fixed point. The position stays outside: a cleared slot keeps it.
    struct Motion {
        int32_t vx = 0, vy = 0;
        int32_t targetX = 10000, targetY = 10000;
    };
    // Fades in progress: alpha toward its target, brightness by its step until a bound.
    struct Fade {
        int32_t alphaStep = 0, alphaTarget = 255, brightnessStep = 0;
    };
    struct Animation {
        int32_t frameCount = 1, frame = 0;
        uint8_t playOnce = 0, animating = 1, pingPong = 0;
        int32_t frameStep = 1, frameDelay = 1, frameCountdown = 1, loopStart = 0;
        bool operator==(const Animation&) const = default;
        void Step();
    };
    struct Zoom {
        float x = 1.0f, y = 1.0f, stepX = 0, stepY = 0, targetX = 1.0f, targetY = 1.0f;
        int32_t mode = 0;
    };
    struct Rotation {
        float angle = 0, target = 0, step = 0;
        int32_t centreMode = 0, note = 0;
    };
    struct Orbit {
        float angle = 90.0f, step = 0;
        int32_t tilt = 0, radiusX = 0, radiusY = 0;
    };
    struct Rain {
        std::vector<float> data;  // 60 frames x drops segments (x0, y0, x1, y1)
        int32_t drops = 0, angle = 0, speed = 0, first = 0, frame = 0;
    };

    std::unique_ptr<Surface> bitmap;
    std::string text;
    uint64_t textGeneration = 0;  // changes with the text
    bool hasText = false;
    bool batch = false;  // the accelerated mode's per-sprite drawing state exists
    bool softwareDrawn = false;  // this frame's software draw landed on its target: the frame steps
    uint8_t visible = 0;
    int32_t x = 0, y = 0;
    Motion motion;
    Fade fade;
    int32_t brightness = 255, alpha = 255;
    int32_t mosaic = 0;
    uint32_t windowType = 1;
    int32_t width = 0, height = 0;
    Animation animation;
    char name[256] = {};
    uint8_t mono = 0;
    int32_t homeX = 0, homeY = 0;
    int32_t scrollMode = 0;
    Zoom zoom;
    Rotation rotation;
    Orbit orbit;
    int32_t effectMode = 0;
    Rain rain;
};
