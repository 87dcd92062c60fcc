#pragma once
// A small texture API over the accelerated renderer (the window's, or an offscreen software one for
// checks without a display). Textures are 0xAARRGGBB with alpha blending (src*a + dst*(1-a)).
#include <cstdint>

namespace lumeno::platform::gpu {

using Texture = void*;

// Whether a renderer exists, and whether it can carry the scene (render targets, 2048-pixel textures).
bool Ready();
bool UsableForScene();
// An offscreen software renderer drawing into a memory picture of w x h; it takes the place of the
// window's renderer until released. Present() then copies the scene there and counts the frame.
bool UseOffscreenRenderer(int width, int height);
void ReleaseOffscreenRenderer();
bool ReadOffscreen(uint32_t* out, int pitchBytes);

Texture CreateTexture(int width, int height, bool renderTarget);
void DestroyTexture(Texture t);
bool UpdateTexture(Texture t, const void* pixels, int pitchBytes);
// Reads a render-target texture's pixels back.
bool ReadTexture(Texture t, void* pixels, int pitchBytes);

// Drawing goes to the render target set here (null: the renderer's own output).
bool SetTarget(Texture t);
bool Clear(uint32_t argb);
bool FillRect(float x, float y, float w, float h, uint32_t argb);
// The whole texture into (x, y, w, h), rotated clockwise by angle degrees about (cx, cy) relative to
// the rectangle's corner, its colours multiplied by the modulation's RGB and its alpha by its A.
bool DrawTexture(Texture t, float x, float y, float w, float h, double angle, float cx, float cy, uint32_t modulate);
// A list of separate line segments (x0, y0, x1, y1 per segment).
bool DrawLines(const float* segments, int count, uint32_t argb);

// Shows a 1024x600 scene texture (window: through the fit rectangle with overlays; offscreen: into
// the memory picture) and counts the frame.
void Present(Texture scene);
// Counts a frame whose picture is already shown (offscreen: the memory picture is dumped as it is).
void PresentUnchanged();
// Pictures the offscreen renderer has presented (frames presented unchanged are not among them).
uint64_t OffscreenPictures();

}  // namespace lumeno::platform::gpu
