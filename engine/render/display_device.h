#pragma once
// DisplayDevice: the display device. Software mode composes every sprite slot into a 1024x600 back buffer and
// hands it to the window; accelerated mode draws every slot as a textured quad into a 1024x600 scene
// texture. Both pace frames by Display/DrawWait, step the camera pan and hold the shake shift.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/surface.h"
#include "engine/render/dirty_region.h"
#include "engine/render/sprite.h"

class DisplayDevice {
public:
    DisplayDevice();
    ~DisplayDevice();
    DisplayDevice(const DisplayDevice&) = delete;
    DisplayDevice& operator=(const DisplayDevice&) = delete;

    // Accelerated when the renderer can carry the scene and forceGdi is off; otherwise software.
    bool Create(void* window, uint8_t forceGdi);
    void Release();
    bool IsReady() const;
    bool IsWindowedOrGdi() const;
    bool SetWindowed(uint8_t windowed, int width, int height, int depth);
    uint8_t IsWindowed() const { return windowed; }
    void* GetWindow() const { return window; }
    Surface* GetBackBuffer() const { return backBuffer.get(); }
    void* GetDevice() const { return device ? sceneTexture : nullptr; }

    void SetPan(int v);
    int GetPan() const { return panCurrent; }
    // The pan is a 16-bit value of the scene record; values past it are held at its edge.
    void SetPanTarget(int v) { panTarget = v < -32767 ? -32767 : v > 32767 ? 32767 : v; }
    int GetPanTarget() const { return IsReady() ? panTarget : 0; }
    void SetPanStep(int v) { panStep = v < -65534 ? -65534 : v > 65534 ? 65534 : v; }
    int GetPanStep() const { return IsReady() ? panStep : 0; }
    void SetShiftX(int v) { shiftX = v; }
    int GetShiftX() const { return shiftX; }
    void SetShiftY(int v) { shiftY = v; }
    int GetShiftY() const { return shiftY; }

    // 1 = handled (also when skipped or suspended), 0 = not drawn.
    uint8_t PresentFrame(uint8_t advance, uint8_t waitForSlot, uint8_t noRepaint);
    void Suspend(uint8_t on);
    bool IsSuspended() const { return suspended; }
    // Software mode: while held, frames repaint the back buffer as it stands instead of composing
    // the slots, so an effect can paint into it directly (the mask wipe).
    void HoldBackBuffer(bool on) {
        heldBackBuffer = on;
        Invalidate();
    }
    // The next frame is composed and presented even when nothing seems to have changed.
    void Invalidate() { composedValid = false; }
    void RequestCapture(int on, int slot);
    int ResetDevice();
    // The renderer lost its textures (render-targets or device reset event): the next frame rebuilds.
    void OnRenderReset() {
        deviceLost = true;
        Invalidate();
    }

    // The last composed frame as 1024x600 pixels (thumbnails, capture images).
    bool ReadFrame(uint32_t* out, int pitchBytes);
    bool SaveFrameBmp(const char* path);

    // The interval that Display/DrawWait gives (0 = step on key, -1 none).
    static int FrameInterval(int drawWait);

private:
    // Everything outside the sprites that a composed frame depends on.
    using SceneState = std::array<int64_t, 20>;
    bool CreateAccelerated();
    SceneState CurrentScene() const;
    // Whether this frame would compose the same picture as the last composed one; records the new
    // state when it would not.
    bool SameAsComposed();
    void PresentUnchanged();
    void StepPan();
    uint8_t ComposeSoftware(uint8_t noRepaint);
    // Composes the picture inside one rectangle of the back buffer from scratch.
    void ComposeRect(const lumeno::render::ScreenRect& r);
    uint8_t PresentAccelerated(uint8_t advance, uint8_t noRepaint);
    void LayerCapture();
    void WriteCaptureImage();
    void RestoreAllTextures();

    std::unique_ptr<Surface> backBuffer;
    void* window = nullptr;
    uint8_t windowed = 1;
    int32_t shiftY = 0, shiftX = 0;
    uint32_t lastFrameTime = 0;
    bool device = false;        // accelerated mode is up
    void* sceneTexture = nullptr;
    int32_t panCurrent = 0, panTarget = 0, panStep = 0;
    uint8_t suspended = 0;
    bool heldBackBuffer = false;
    int32_t captureOn = 0, captureSlot = 0;
    bool deviceLost = false;

    // The last composed frame: its scene and sprite states, and whether the window shows it.
    bool composedValid = false;
    bool composedShown = false;
    uint64_t shownWindowGeneration = 0;
    SceneState composedScene{};
    std::vector<Sprite::DrawnState> composedSprites, frameSprites;
    // Software mode: where each slot lay in the last composed frame and lies in this one, and the
    // part of the picture that changed between them.
    std::vector<lumeno::render::ScreenRect> composedBoxes, frameBoxes;
    lumeno::render::DirtyRegion dirty;
};
