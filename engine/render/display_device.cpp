/*
 * Composes the sprite slots into one 1024x600 frame and shows it in the window, either by drawing
 * into a GPU scene texture or, in software, into a back buffer surface. PresentFrame paces frames
 * by the DrawWait setting, steps the pan, then passes to PresentAccelerated or ComposeSoftware.
 * Both compare the scene-wide values and each slot's drawn state with those kept for the last
 * composed frame, and reuse the held picture when nothing differs; the software path redraws only
 * the dirty rectangles. Capture mode writes every second frame as a BMP, and a lost device is
 * recovered by rebuilding textures.
 */
#include "engine/render/display_device.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/engine_flags.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/render/glyph.h"
#include "engine/render/pixels.h"
#include "engine/render/render_hooks.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/resources/system_error.h"
#include "platform/encoding.h"
#include "platform/file.h"
#include "platform/gpu.h"
#include "platform/host.h"
#include "platform/ui.h"
#include "platform/video.h"

using lumeno::platform::Sj;
namespace gpu = lumeno::platform::gpu;

namespace lumeno::render {
void AdvanceCaptureCounter();
}

namespace {
constexpr int kW = 1024, kH = 600;
Sprite* Slot(int i) { return lumeno::Engine().sprites[i]; }
}  // namespace

DisplayDevice::DisplayDevice() = default;  // the clock already runs at millisecond resolution
DisplayDevice::~DisplayDevice() { Release(); }

// Milliseconds between frames for a DrawWait setting: 1 gives 66, 2 gives 33, anything else but 0
// and 4 gives 16. The 0 of setting 0 and the -1 of setting 4 both mean no timed wait, because
// PresentFrame only waits for a positive interval.
int DisplayDevice::FrameInterval(int drawWait) {
    switch (drawWait) {
    case 0: return 0;
    case 1: return 66;
    case 2: return 33;
    case 4: return -1;
    default: return 16;
    }
}

// device is set only once the scene texture exists, so a failure here leaves the software path to
// Create.
bool DisplayDevice::CreateAccelerated() {
    if (!gpu::UsableForScene()) return false;
    sceneTexture = gpu::CreateTexture(kW, kH, true);
    if (!sceneTexture) return false;
    device = true;
    return true;
}

// Release runs before each attempt so nothing of an earlier device survives. The chosen path is
// recorded in the engine's render mode. A failed back buffer returns whatever SystemError returns
// for error 177.
bool DisplayDevice::Create(void* win, uint8_t forceGdi) {
    window = win;
    if (!forceGdi) {
        Release();
        if (CreateAccelerated()) {
            lumeno::Engine().renderMode = lumeno::RenderMode::Accelerated;
            return true;
        }
    }
    Release();
    lumeno::Engine().renderMode = lumeno::RenderMode::Software;
    backBuffer = std::make_unique<Surface>();
    if (!backBuffer->Create(kW, kH, 1, 0, 0) || !backBuffer->IsReady()) {
        backBuffer.reset();
        return lumeno::SystemError("SCRIPT", 177, Sj("バックバッファが作れない"), "");
    }
    return true;
}

// Invalidate drops the composed picture, so the first frame after a new Create is drawn in full.
void DisplayDevice::Release() {
    Invalidate();
    suspended = 0;
    heldBackBuffer = false;
    captureOn = 0;
    backBuffer.reset();
    if (sceneTexture) gpu::DestroyTexture(sceneTexture);
    sceneTexture = nullptr;
    device = false;
}

// Ready means the scene texture exists on the accelerated path, or the back buffer exists and is
// ready in software.
bool DisplayDevice::IsReady() const { return device ? sceneTexture != nullptr : backBuffer && backBuffer->IsReady(); }
bool DisplayDevice::IsWindowedOrGdi() const { return true; }  // the accelerated path always presents into the window

bool DisplayDevice::SetWindowed(uint8_t w, int, int, int) {
    windowed = w;
    return true;
}

// Moves to the target at once and leaves no step for StepPan.
void DisplayDevice::SetPan(int v) {
    SetPanTarget(v);
    panCurrent = panTarget;
    panStep = 0;
}

// panCurrent moves by panStep toward panTarget and stops on it. From 0 toward 10 with step 4 it
// goes 4, 8, then 12, which is clamped to 10 and clears the step, so the second branch does not
// fire the same frame.
void DisplayDevice::StepPan() {
    if (panStep > 0) {
        panCurrent += panStep;
        if (panCurrent >= panTarget) {
            panCurrent = panTarget;
            panStep = 0;
        }
    }
    if (panStep < 0) {
        panCurrent += panStep;
        if (panCurrent <= panTarget) {
            panCurrent = panTarget;
            panStep = 0;
        }
    }
}

// With waitForSlot 0, an early call returns 1 without drawing. With interval 33 and 20 ms elapsed,
// it either sleeps 13 ms or returns. Capture mode skips all pacing so every frame is produced.
uint8_t DisplayDevice::PresentFrame(uint8_t advance, uint8_t waitForSlot, uint8_t noRepaint) {
    namespace pf = lumeno::platform;
    if (!lumeno::render::CaptureMode()) {
        int interval = FrameInterval(lumeno::Settings().Display.DrawWait);
        if (lumeno::Settings().Display.DrawWait == 0) {
            // Step on key: one frame per decide press.
            auto& hooks = lumeno::render::RenderHooks();
            // Pumps the host until a decide press arrives; it gives up when there is no script, no
            // pump hook, the pump fails or the engine is closing. The press is then consumed.
            while (!(lumeno::InputEvents & lumeno::InDecide)) {
                if (!lumeno::Engine().script || !hooks.pump || !hooks.pump() || lumeno::Engine().closing) break;
            }
            lumeno::InputEvents &= ~uint32_t(lumeno::InDecide);
        } else if (interval > 0) {
            // The unsigned subtraction stays right when the millisecond clock wraps.
            uint32_t elapsed = pf::TimeGetTime() - lastFrameTime;
            if (elapsed < uint32_t(interval)) {
                if (!waitForSlot) return 1;
                pf::SleepMs(uint32_t(interval) - elapsed);
            }
        }
        lastFrameTime = pf::TimeGetTime();
    }
    StepPan();
    if (device) return PresentAccelerated(advance, noRepaint);
    return ComposeSoftware(noRepaint);
}

// Gathers every value that changes the whole picture. The fit scales go in by bit pattern, so the
// comparison is exact; the slots filled must not outgrow SceneState.
DisplayDevice::SceneState DisplayDevice::CurrentScene() const {
    const auto& settings = lumeno::Settings();
    const auto& fit = lumeno::render::Fit();
    SceneState scene{};
    int i = 0;
    scene[i++] = device;
    scene[i++] = panCurrent;
    scene[i++] = shiftX;
    scene[i++] = shiftY;
    for (int flag : {lumeno::state::kFlagDarkening, lumeno::state::kFlagDarkeningSecond, lumeno::state::kFlagLetterboxTop,
                     lumeno::state::kFlagLetterboxBottom}) scene[i++] = lumeno::render::Flag(flag);
    scene[i++] = lumeno::HasVectorUnit();
    scene[i++] = lumeno::render::BackgroundOff();
    scene[i++] = settings.Message.ReadDimLumi;
    scene[i++] = settings.Message.ReadDimLumi2;
    scene[i++] = settings.Font.Rim;
    scene[i++] = settings.Window.Alpha;
    scene[i++] = int64_t(lumeno::text::FontGeneration());
    scene[i++] = std::bit_cast<uint32_t>(fit.scaleX);
    scene[i++] = std::bit_cast<uint32_t>(fit.scaleY);
    scene[i++] = fit.originX;
    scene[i++] = fit.originY;
    return scene;
}

// Fills frameSprites for every slot even when the result is already known to differ. When anything
// differs, the new scene and states become the composed ones and composedShown is cleared, so the
// caller must draw and present. An empty slot is recorded as all -1.
bool DisplayDevice::SameAsComposed() {
    const SceneState scene = CurrentScene();
    bool same = composedValid && !heldBackBuffer && !captureOn && !deviceLost && !lumeno::render::CaptureMode() &&
                scene == composedScene;
    frameSprites.resize(lumeno::kSpriteCount);
    for (int n = 0; n < lumeno::kSpriteCount; ++n) {
        Sprite* s = Slot(n);
        if (!s) {
            frameSprites[n].fill(-1);
            continue;
        }
        // A sprite whose draw would step it (a motion, fade or animation under way) must be drawn.
        if (same && !s->IsStill()) same = false;
        s->GetDrawnState(&frameSprites[n]);
    }
    if (same && frameSprites == composedSprites) return true;
    composedScene = scene;
    composedSprites.swap(frameSprites);
    composedValid = true;
    composedShown = false;
    return false;
}

void DisplayDevice::PresentUnchanged() {
    namespace pf = lumeno::platform;
    // The window may have lost the picture (another present, an expose, a mode switch) or carry
    // overlays that change by themselves: then the composed frame is shown again.
    if (composedShown && pf::WindowGeneration() == shownWindowGeneration && !pf::OverlaysShown()) {
        // The window still shows the composed frame, so only a re-present is asked for.
        if (device) gpu::PresentUnchanged();
        else pf::PresentUnchanged(backBuffer->GetBits(0), kW * 4);
        return;
    }
    if (device) gpu::Present(sceneTexture);
    else pf::PresentPixels(backBuffer->GetBits(0), kW * 4, shiftY != 0 ? 0 : shiftX, shiftY);
    composedShown = true;
    shownWindowGeneration = pf::WindowGeneration();
}

// Returns 0 when not ready and 1 otherwise, including while suspended. With the back buffer held,
// its pixels are shown as they are and composedValid is cleared, so the next frame is composed in
// full.
uint8_t DisplayDevice::ComposeSoftware(uint8_t noRepaint) {
    namespace pf = lumeno::platform;
    using lumeno::render::ScreenRect;
    if (suspended) return 1;
    if (!IsReady()) return 0;
    Surface* bb = backBuffer.get();
    uint32_t* px = bb->GetBits(0);
    if (heldBackBuffer) {
        composedValid = false;
        if (!noRepaint) pf::PresentPixels(px, kW * 4, shiftY != 0 ? 0 : shiftX, shiftY);
        return 1;
    }
    // Every slot takes the steps its draw takes (once per frame, however many pieces it is drawn
    // in), and says what it will show and where.
    frameSprites.resize(lumeno::kSpriteCount);
    frameBoxes.assign(lumeno::kSpriteCount, ScreenRect{});
    for (int n = 0; n < lumeno::kSpriteCount; ++n) {
        Sprite* s = Slot(n);
        if (!s) {
            frameSprites[n].fill(-1);
            continue;
        }
        // The work slot and slots past kPannedLast do not pan; slots up to kSlowPanLast move at a
        // third, so panCurrent 300 shifts them 100.
        const int off = n > lumeno::slot::kPannedLast || n == lumeno::slot::kWork ? 0
                        : n <= lumeno::slot::kSlowPanLast                         ? panCurrent / 3
                                                                                  : panCurrent;
        // Each BeginSoftwareDraw is paired with an EndSoftwareDraw through endDraws on both paths
        // below.
        frameBoxes[n] = s->BeginSoftwareDraw(off, 0, kW, kH);
        s->GetDrawnState(&frameSprites[n]);
    }
    // What changed: a slot drawn differently changes where it was and where it is now; anything
    // over the whole scene (pan, shake, darkening, letterbox, text settings, fonts) changes it all.
    const SceneState scene = CurrentScene();
    dirty.Clear();
    // A changed scene, a capture or lists of another size force a full redraw, since per-slot
    // comparison would be meaningless.
    if (!composedValid || captureOn || lumeno::render::CaptureMode() || scene != composedScene ||
        composedSprites.size() != frameSprites.size() || composedBoxes.size() != frameBoxes.size()) {
        dirty.AddWhole();
    } else {
        for (int n = 0; n < lumeno::kSpriteCount; ++n) {
            Sprite* s = Slot(n);
            // A surface held open for writing may change under its number.
            const bool open = s && s->GetBitmap() && s->GetBitmap()->IsWriteLocked();
            if (open || frameSprites[n] != composedSprites[n]) {
                // Both boxes are added: a slot that moved must uncover where it was as well as
                // cover where it is.
                dirty.Add(composedBoxes[n]);
                dirty.Add(frameBoxes[n]);
            }
        }
    }
    dirty.Finish();
    // Taken before composedShown is cleared below, so it tells whether the window still shows the
    // previous frame.
    const bool wasShown = composedShown && pf::WindowGeneration() == shownWindowGeneration && !pf::OverlaysShown();
    auto endDraws = [] {
        for (int n = 0; n < lumeno::kSpriteCount; ++n)
            if (Sprite* s = Slot(n)) s->EndSoftwareDraw();
    };
    // Nothing changed since the last composed frame: the back buffer already holds this picture.
    if (dirty.Empty()) {
        endDraws();
        if (!noRepaint) PresentUnchanged();
        return 1;
    }
    composedScene = scene;
    composedValid = true;
    composedShown = false;
    if (dirty.Whole()) ComposeRect({0, 0, kW, kH});
    else
        for (const ScreenRect& r : dirty.Rects()) ComposeRect(r);
    // The swaps keep the previous lists as scratch space for the next frame.
    composedSprites.swap(frameSprites);
    composedBoxes.swap(frameBoxes);
    endDraws();
    if (!noRepaint) {
        // The window keeps the rest of the picture when it shows the last one unshaken.
        if (!dirty.Whole() && wasShown && shiftX == 0 && shiftY == 0) {
            // Only the redrawn rectangles are sent, as x, y, width and height.
            std::vector<pf::Rect> rects;
            for (const ScreenRect& r : dirty.Rects()) rects.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
            pf::PresentPixelRects(px, kW * 4, rects);
        } else {
            // A vertical shake takes precedence over a horizontal one.
            pf::PresentPixels(px, kW * 4, shiftY != 0 ? 0 : shiftX, shiftY);
        }
        composedShown = true;
        shownWindowGeneration = pf::WindowGeneration();
        if (lumeno::render::CaptureMode()) WriteCaptureImage();
    }
    return 1;
}

// Within r it clears to 0, draws the panned slots in order, cuts the letterbox and applies the
// darkening, then draws the unpanned slots on top. Letterbox flags count 8-row bands clamped to
// 0..75: top 10 clears rows 0..79 and bottom 65 clears rows 520..599. The bottom band is cut only
// when top is not 0.
void DisplayDevice::ComposeRect(const lumeno::render::ScreenRect& r) {
    uint32_t* px = backBuffer->GetBits(0);
    const int w = r.right - r.left;
    auto clearRows = [&](int from, int to) {
        for (int y = std::max(from, r.top); y < std::min(to, r.bottom); ++y)
            std::fill_n(px + size_t(y) * kW + r.left, w, 0u);
    };
    clearRows(0, kH);
    for (int slot = 0; slot <= lumeno::slot::kPannedLast; ++slot) {
        Sprite* s = Slot(slot);
        if (!s) continue;
        int off = slot == lumeno::slot::kWork ? 0 : slot <= lumeno::slot::kSlowPanLast ? panCurrent / 3 : panCurrent;
        s->DrawSoftwareClipped(off, 0, *backBuffer, r);
    }
    int top = std::clamp(int(lumeno::render::Flag(lumeno::state::kFlagLetterboxTop)), 0, 75);
    if (top != 0) {
        int bottom = std::clamp(int(lumeno::render::Flag(lumeno::state::kFlagLetterboxBottom)), 0, 75);
        clearRows(0, top * 8);
        clearRows(bottom * 8, kH);
    }
    auto brighten = [&](int level) {
        for (int y = r.top; y < r.bottom; ++y) lumeno::Brighten(px + size_t(y) * kW + r.left, w, 1, level);
    };
    int dark = lumeno::render::Flag(lumeno::state::kFlagDarkening);
    if (dark != 0 && lumeno::HasVectorUnit()) brighten(-dark);
    // The second darkening byte is signed and brightens by twice its value: 0xF0 reads as -16 and
    // darkens by 32. Both darkenings need the vector unit.
    int second = int(int8_t(lumeno::render::Flag(lumeno::state::kFlagDarkeningSecond)));
    if (lumeno::HasVectorUnit() && second != 0) brighten(2 * second);
    for (int slot = lumeno::slot::kPannedLast + 1; slot < lumeno::kSpriteCount; ++slot)
        if (Sprite* s = Slot(slot)) s->DrawSoftwareClipped(0, 0, *backBuffer, r);
}

// With the device lost, it clears the front slot, resets the device and returns 0 without drawing.
// Otherwise every slot is drawn through the fit scale and origin, and the panned slots also take
// the shake shift.
uint8_t DisplayDevice::PresentAccelerated(uint8_t advance, uint8_t noRepaint) {
    if (suspended) return 1;
    if (!IsReady()) return 0;
    if (captureOn) LayerCapture();
    if (deviceLost) {
        if (Sprite* s = Slot(lumeno::slot::kFront)) s->Clear();
        ResetDevice();
        return 0;
    }
    // Nothing changed since the last composed frame: the scene texture already holds this picture.
    if (SameAsComposed()) {
        if (!noRepaint) PresentUnchanged();
        return 1;
    }
    const auto& fit = lumeno::render::Fit();
    gpu::SetTarget(sceneTexture);
    // Opaque black.
    gpu::Clear(0xFF000000u);
    for (int slot = 0; slot <= lumeno::slot::kPannedLast; ++slot) {
        Sprite* s = Slot(slot);
        if (!s) continue;
        int pan = slot == lumeno::slot::kWork ? 0 : slot <= lumeno::slot::kSlowPanLast ? panCurrent / 3 : panCurrent;
        s->Draw(shiftX + pan, shiftY, advance, nullptr, fit.scaleX, fit.scaleY, fit.originX, fit.originY);
    }
    // These are the slots between the panned ones and the frame-rate slot.
    for (int slot = lumeno::slot::kPannedLast + 1; slot < lumeno::slot::kFrameRate; ++slot)
        if (Sprite* s = Slot(slot))
            s->Draw(0, 0, advance, nullptr, fit.scaleX, fit.scaleY, fit.originX, fit.originY);
    // The frame-rate text is drawn unscaled, over everything.
    if (Sprite* s = Slot(lumeno::slot::kFrameRate)) s->Draw(0, 0, 1, nullptr, 1.0f, 1.0f, 0, 0);
    gpu::SetTarget(nullptr);
    if (!noRepaint) {
        gpu::Present(sceneTexture);
        composedShown = true;
        shownWindowGeneration = lumeno::platform::WindowGeneration();
    }
    // Unlike the software path, a capture image is written here even when noRepaint is set.
    if (lumeno::render::CaptureMode()) WriteCaptureImage();
    return 1;
}

// The counter advances on each call, but an image is written only on even counts. Counter 64 is
// image 32, named "0001_02.bmp" (32 / 30 = 1, 32 % 30 = 2). When the limit stops the capture, the
// counter is not advanced.
void DisplayDevice::WriteCaptureImage() {
    int counter = lumeno::render::CaptureCounter();
    if (counter % 2 == 0) {
        // A capture left running must not fill the disk: it ends, reported once, at its image limit
        // or when free space runs short.
        const auto& limit = lumeno::render::CaptureLimit();
        const bool tooMany = counter / 2 >= limit.maxImages;
        if (tooMany || lumeno::platform::FreeBytes(".") < limit.reserveBytes) {
            lumeno::render::SetCaptureMode(false);
            lumeno::SystemError("SCRIPT", 211,
                                Sj(tooMany ? "キャプチャの枚数が上限に達したので止めました"
                                           : "ディスクの空きが少ないのでキャプチャを止めました"),
                                "");
            return;
        }
        char name[32];
        std::snprintf(name, sizeof name, "%04d_%02d.bmp", (counter / 2) / 30, (counter / 2) % 30);
        SaveFrameBmp(name);
    }
    lumeno::render::AdvanceCaptureCounter();
}

// Copies the frame as last composed into out, from the scene texture or from the back buffer.
bool DisplayDevice::ReadFrame(uint32_t* out, int pitchBytes) {
    if (device) return sceneTexture && gpu::ReadTexture(sceneTexture, out, pitchBytes);
    if (!backBuffer || !backBuffer->IsReady()) return false;
    lumeno::CopyScreen(out, pitchBytes, backBuffer->GetBits(0), kW * 4);
    return true;
}

// The render mode is switched only around Create so the surface is memory-only, then restored
// before reading.
bool DisplayDevice::SaveFrameBmp(const char* path) {
    Surface frame;
    auto mode = lumeno::Engine().renderMode;
    lumeno::Engine().renderMode = lumeno::RenderMode::Software;  // a memory-only copy
    bool made = frame.Create(kW, kH, 1, 0, 0);
    lumeno::Engine().renderMode = mode;
    if (!made || !ReadFrame(frame.GetBits(0), kW * 4)) return false;
    return frame.SaveBmp(path, 0);
}

// Leaving suspension with the device lost rebuilds all textures.
void DisplayDevice::Suspend(uint8_t on) {
    suspended = on;
    Invalidate();
    if (!on && device && deviceLost) RestoreAllTextures();
}

// On the accelerated path the request is only recorded, and LayerCapture carries it out at the
// next present; in software the named slot is just cleared.
void DisplayDevice::RequestCapture(int on, int slot) {
    Invalidate();
    if (device) {
        captureOn = on;
        captureSlot = slot;
        return;
    }
    if (slot != -1 && slot >= 0 && slot < lumeno::kSpriteCount)
        if (Sprite* s = Slot(slot)) s->Clear();
}

// Device objects are released in every slot before ResetDevice builds them again.
void DisplayDevice::RestoreAllTextures() {
    for (int i = 0; i < lumeno::kSpriteCount; ++i)
        if (Sprite* s = Slot(i)) s->ReleaseDeviceObjects();
    ResetDevice();
}

// Returns -1 when the scene texture cannot be made again, otherwise 0, and 0 at once when not
// accelerated.
int DisplayDevice::ResetDevice() {
    if (!device) return 0;
    // Textures are rebuilt from their memory copies; render targets come back cleared.
    if (sceneTexture) gpu::DestroyTexture(sceneTexture);
    sceneTexture = gpu::CreateTexture(kW, kH, true);
    for (int i = 0; i < lumeno::kSpriteCount; ++i) {
        Sprite* s = Slot(i);
        if (!s) continue;
        if (Surface* bm = s->GetBitmap()) bm->RestoreTextures();
        s->RestoreDeviceObjects();
    }
    deviceLost = false;
    Invalidate();
    return sceneTexture ? 0 : -1;
}

// Shows the eight layer slots, hides the capture slot and renders the scene into a new work box.
// When the capture slot's bitmap is at least 1024x600, its pixels are copied over the work
// surface. Then the layers are hidden and the work slot shown. A failed render clears both slots,
// ends the capture and leaves the layers shown; on success captureOn stays set, so this repeats at
// each present.
void DisplayDevice::LayerCapture() {
    auto showLayers = [](uint8_t v) {
        for (int k = 0; k < 8; ++k)
            if (Sprite* s = Slot(lumeno::render::LayerSlot(k))) s->SetVisible(v);
    };
    Sprite* work = Slot(lumeno::slot::kWork);
    Sprite* cap = captureSlot >= 0 && captureSlot < lumeno::kSpriteCount ? Slot(captureSlot) : nullptr;
    if (!work) return;
    showLayers(1);
    if (cap) cap->SetVisible(0);
    work->CreateBox(kW, kH, 1, 0, 1);
    work->SetVisible(0);
    if (work->RenderSceneToSurface(1) != 0) {
        work->Clear();
        if (cap) cap->Clear();
        captureOn = 0;
        showLayers(1);
        return;
    }
    work->SetVisible(1);
    Surface* surface = work->GetBitmap();
    uint32_t* dst = nullptr;
    int dp = 0;
    if (surface && surface->Lock(0, &dp, &dst) == 0 && dst) {
        Surface* src = cap ? cap->GetBitmap() : nullptr;
        uint32_t* sp = nullptr;
        int spitch = 0;
        if (src && src->GetWidth() >= kW && src->GetHeight() >= kH && src->Lock(0, &spitch, &sp) == 0 && sp) {
            lumeno::CopyScreen(dst, dp, sp, spitch);
            src->Unlock(0);
        }
        surface->Unlock(0);
    }
    showLayers(0);
    work->SetVisible(1);
}
