#pragma once
// CDIBSprite: one slot of the 400-sprite pool: a picture (multi-frame surface) or a box with
// position, motion, alpha, brightness, zoom, rotation, orbit, frame animation, and the rain effect.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/dibitmap.h"

class CDIBSprite {
public:
    CDIBSprite();
    ~CDIBSprite();
    CDIBSprite(const CDIBSprite&) = delete;
    CDIBSprite& operator=(const CDIBSprite&) = delete;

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
    int GetVelocityX() const { return IsLoaded() ? vx : 0; }
    int GetVelocityY() const { return IsLoaded() ? vy : 0; }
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
    int GetAlphaStep() const { return alphaStep; }
    void SetBrightness(int b);
    int GetBrightness() const { return brightness; }
    void SetBrightnessStep(int s);
    int GetBrightnessStep() const { return brightnessStep; }
    void SetMosaic(int m);
    int GetMosaic() const { return mosaic; }
    void SetMono(uint8_t m);
    void SetWindowType(int type);
    int GetWindowType() const { return int(windowType); }
    void SetHasAlpha(uint8_t v);
    uint8_t HasAlpha() const;
    bool AdjustRgb(int redPct, int greenPct, int bluePct);
    bool AdjustHsv(int hueShift, int satPct, int valPct);
    bool CopyFrom(CDIBitmap* source, int sx, int sy, int sourceFrame, int ownFrame, int w, int h);

    // Zoom, rotation, orbit
    void SetZoom(float zx, float zy);
    float GetZoomX() const { return IsLoaded() ? zoomX : 1.0f; }
    float GetZoomY() const { return IsLoaded() ? zoomY : 1.0f; }
    void SetZoomStep(float sx, float sy);
    void SetZoomTarget(float tx, float ty);
    float GetZoomStepX() const { return zoomStepX; }
    float GetZoomStepY() const { return zoomStepY; }
    void SetZoomMode(int mode) { zoomMode = mode; }
    int GetZoomMode() const { return zoomMode; }
    void SetRotationCentreMode(int mode) { rotationCentreMode = mode; }
    int GetRotationCentreMode() const { return rotationCentreMode; }
    bool SetRotation(float angle);
    float GetRotation() const { return rotation; }
    void SetRotationTarget(float t);
    void SetRotationStep(float s);
    float GetRotationStep() const { return rotationStep; }
    void SetRotationNote(int n);
    int GetRotationNote() const { return rotationNote; }
    void SetOrbit(float step, int tilt);
    void SetOrbitRadius(int rx, int ry);
    void SetOrbitAngle(float a);
    float GetOrbitAngle() const { return orbitAngle; }

    // Visibility and frame animation
    void SetVisible(uint8_t v) { visible = v; }
    uint8_t IsVisible() const { return visible; }
    void SetFrame(int n);
    int GetFrame() const { return IsLoaded() ? frame : -1; }
    int GetVisibleFrame() const { return IsLoaded() && visible ? frame : -1; }
    bool IsLastFrame() const { return frame + 1 == frameCount; }
    int GetLastFrameIndex() const { return IsLoaded() ? frameCount - 1 : -1; }
    void SetPlayOnce(uint8_t v) { playOnce = v; }
    uint8_t IsPlayOnce() const { return playOnce; }
    void SetAnimationStopped(uint8_t v) { animating = !v; }
    void SetPingPong(uint8_t v);
    void SetFrameDelay(int d);
    void SetLoopStart(int f) { loopStart = f; }
    bool HitTest(int px, int py);
    void SetFont(void* f) { font = f; }
    CDIBitmap* GetBitmap() const { return bitmap.get(); }
    const char* GetName() const { return name; }
    bool IsTextSprite() const { return hasText; }
    const std::string& GetText() const { return text; }

    // Drawing (per-frame steps, then the picture). target: null = the display's back buffer.
    uint8_t Draw(int offsetX, int offsetY, uint8_t advance, CDIBitmap* target = nullptr, float scaleX = 1.0f,
                 float scaleY = 1.0f, int originX = 0, int originY = 0);
    int RenderSceneToSurface(uint8_t advance);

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
    uint8_t DrawSoftware(int offsetX, int offsetY, CDIBitmap* target);
    uint8_t DrawAccelerated(int offsetX, int offsetY, uint8_t advance, float scaleX, float scaleY, int originX,
                            int originY);
    uint8_t DrawRain();

    std::unique_ptr<CDIBitmap> bitmap;
    std::string text;
    bool hasText = false;
    bool batch = false;  // the accelerated mode's per-sprite drawing state exists
    uint8_t visible = 0;
    int32_t x = 0, y = 0, vx = 0, vy = 0;
    int32_t targetX = 10000, targetY = 10000;
    int32_t alphaStep = 0, alphaTarget = 255, brightnessStep = 0, brightness = 255, alpha = 255;
    float zoomX = 1.0f, zoomY = 1.0f;
    int32_t mosaic = 0;
    uint32_t windowType = 1;
    int32_t width = 0, height = 0;
    int32_t frameCount = 1, frame = 0;
    uint8_t playOnce = 0, animating = 1, pingPong = 0;
    int32_t frameStep = 1, frameDelay = 1, frameCountdown = 1, loopStart = 0;
    char name[256] = {};
    uint8_t mono = 0;
    int32_t homeX = 0, homeY = 0;
    int32_t scrollMode = 0, zoomMode = 0;
    float zoomStepX = 0, zoomStepY = 0, zoomTargetX = 1.0f, zoomTargetY = 1.0f;
    int32_t rotationCentreMode = 0;
    float rotation = 0, rotationTarget = 0, rotationStep = 0;
    int32_t rotationNote = 0;
    float orbitAngle = 90.0f, orbitStep = 0;
    int32_t orbitTilt = 0, orbitRadiusX = 0, orbitRadiusY = 0;
    int32_t effectMode = 0;
    std::vector<float> rainData;  // 60 frames x drops segments (x0, y0, x1, y1)
    int32_t rainDrops = 0, rainAngle = 0, rainSpeed = 0, rainFirst = 0, rainFrame = 0;
};
