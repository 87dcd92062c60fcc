/*
 * Draws the engine's scenes through an SDL renderer. Each call draws on the offscreen software
 * renderer when UseOffscreenRenderer has made one, and on the window's renderer otherwise.
 * Textures are ARGB8888 SDL textures passed around as opaque handles. Callers pick a target with
 * SetTarget, draw with Clear, FillRect, DrawTexture and DrawLines, then hand the scene texture to
 * Present. In offscreen mode Present copies the scene into a memory surface, reports its pixels to
 * FramePresented and counts the picture; otherwise it passes the scene to PresentTexture for the
 * window. Colours are packed as 0xAARRGGBB throughout.
 */
#include "platform/gpu.h"

#include <cstring>

#include "platform/host.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/video.h"

namespace lumeno::platform::gpu {
namespace {

// Software renderer that draws into g_surface; UseOffscreenRenderer sets both together and
// ReleaseOffscreenRenderer clears both together.
SDL_Renderer* g_offscreen = nullptr;
SDL_Surface* g_surface = nullptr;
// Counts offscreen Present calls only; PresentUnchanged and window presents leave it unchanged.
uint64_t g_offscreenPictures = 0;

SDL_Renderer* R() { return g_offscreen ? g_offscreen : sdl::Renderer(); }
SDL_Texture* T(Texture t) { return static_cast<SDL_Texture*>(t); }

void SetColour(SDL_Renderer* r, uint32_t argb) {
    // Unpacks 0xAARRGGBB into SDL's r, g, b, a order: 0x80FF0000 gives red 255, green 0, blue 0,
    // alpha 128.
    SDL_SetRenderDrawColor(r, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
}

}  // namespace

bool Ready() { return R() != nullptr; }

// An offscreen renderer always counts as usable; the window renderer counts only when accelerated
// drawing is available.
bool UsableForScene() {
    if (g_offscreen) return true;
    return sdl::Renderer() && AcceleratedAvailable();
}

bool UseOffscreenRenderer(int width, int height) {
    // Any earlier offscreen renderer and surface are freed first, so a failure below leaves no
    // offscreen renderer and drawing falls back to the window.
    ReleaseOffscreenRenderer();
    g_surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!g_surface) return false;
    g_offscreen = SDL_CreateSoftwareRenderer(g_surface);
    if (!g_offscreen) {
        SDL_FreeSurface(g_surface);
        g_surface = nullptr;
        return false;
    }
    return true;
}

void ReleaseOffscreenRenderer() {
    if (g_offscreen) SDL_DestroyRenderer(g_offscreen);
    if (g_surface) SDL_FreeSurface(g_surface);
    g_offscreen = nullptr;
    g_surface = nullptr;
}

bool ReadOffscreen(uint32_t* out, int pitchBytes) {
    if (!g_surface) return false;
    // Copies row by row because the surface pitch and the caller's pitch may differ; out must hold
    // one row of pitchBytes for each surface row, and each row needs at least width times 4 bytes.
    for (int y = 0; y < g_surface->h; ++y)
        std::memcpy(reinterpret_cast<uint8_t*>(out) + y * pitchBytes,
                    static_cast<uint8_t*>(g_surface->pixels) + y * g_surface->pitch, size_t(g_surface->w) * 4);
    return true;
}

Texture CreateTexture(int width, int height, bool renderTarget) {
    SDL_Renderer* r = R();
    if (!r) return nullptr;
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888,
                                       renderTarget ? SDL_TEXTUREACCESS_TARGET : SDL_TEXTUREACCESS_STATIC, width,
                                       height);
    // Blending is on for every new texture; Present turns it off for a scene texture and then
    // restores this mode.
    if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

void DestroyTexture(Texture t) {
    if (t) SDL_DestroyTexture(T(t));
}

bool UpdateTexture(Texture t, const void* pixels, int pitchBytes) {
    return t && SDL_UpdateTexture(T(t), nullptr, pixels, pitchBytes) == 0;
}

bool ReadTexture(Texture t, void* pixels, int pitchBytes) {
    SDL_Renderer* r = R();
    if (!r || !t) return false;
    // The current target is put back afterwards, so reading a texture does not disturb drawing in
    // progress; if the switch fails, nothing has changed.
    SDL_Texture* old = SDL_GetRenderTarget(r);
    if (SDL_SetRenderTarget(r, T(t)) != 0) return false;
    bool ok = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels, pitchBytes) == 0;
    SDL_SetRenderTarget(r, old);
    return ok;
}

bool SetTarget(Texture t) {
    SDL_Renderer* r = R();
    return r && SDL_SetRenderTarget(r, T(t)) == 0;
}

bool Clear(uint32_t argb) {
    SDL_Renderer* r = R();
    if (!r) return false;
    // With no blending, the colour replaces what was there, alpha included; DrawLines blends
    // instead.
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SetColour(r, argb);
    return SDL_RenderClear(r) == 0;
}

bool FillRect(float x, float y, float w, float h, uint32_t argb) {
    SDL_Renderer* r = R();
    if (!r) return false;
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SetColour(r, argb);
    SDL_FRect rc{x, y, w, h};
    return SDL_RenderFillRectF(r, &rc) == 0;
}

bool DrawTexture(Texture t, float x, float y, float w, float h, double angle, float cx, float cy, uint32_t modulate) {
    SDL_Renderer* r = R();
    if (!r || !t) return false;
    SDL_SetTextureColorMod(T(t), uint8_t(modulate >> 16), uint8_t(modulate >> 8), uint8_t(modulate));
    SDL_SetTextureAlphaMod(T(t), uint8_t(modulate >> 24));
    int flip = SDL_FLIP_NONE;
    // A negative width flips the picture: x=100, w=-40, cx=10 becomes x=60, w=40, cx=30, so it
    // covers the same span and rotates about the mirrored point.
    if (w < 0) {
        x += w;
        w = -w;
        cx = w - cx;
        flip |= SDL_FLIP_HORIZONTAL;
    }
    if (h < 0) {
        y += h;
        h = -h;
        cy = h - cy;
        flip |= SDL_FLIP_VERTICAL;
    }
    SDL_FRect dst{x, y, w, h};
    SDL_FPoint centre{cx, cy};
    return SDL_RenderCopyExF(r, T(t), nullptr, &dst, angle, &centre, SDL_RendererFlip(flip)) == 0;
}

bool DrawLines(const float* segments, int count, uint32_t argb) {
    SDL_Renderer* r = R();
    if (!r) return false;
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SetColour(r, argb);
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        // Each segment takes four floats, x1 y1 x2 y2, so segments holds count times four values;
        // one failed line makes the result false, but the remaining lines are still drawn.
        const float* s = segments + i * 4;
        ok &= SDL_RenderDrawLineF(r, s[0], s[1], s[2], s[3]) == 0;
    }
    return ok;
}

void Present(Texture scene) {
    if (!g_offscreen) {
        // The target goes back to the window before the scene is shown.
        if (sdl::Renderer()) SDL_SetRenderTarget(sdl::Renderer(), nullptr);
        PresentTexture(scene);
        return;
    }
    SDL_SetRenderTarget(g_offscreen, nullptr);
    SDL_SetRenderDrawColor(g_offscreen, 0, 0, 0, 255);
    SDL_RenderClear(g_offscreen);
    if (scene) {
        // The scene is copied without blending so its alpha is not mixed with the black clear;
        // blending is restored for later draws of the texture.
        SDL_SetTextureBlendMode(T(scene), SDL_BLENDMODE_NONE);
        SDL_RenderCopy(g_offscreen, T(scene), nullptr, nullptr);
        SDL_SetTextureBlendMode(T(scene), SDL_BLENDMODE_BLEND);
    }
    SDL_RenderPresent(g_offscreen);
    ++g_offscreenPictures;
    FramePresented(static_cast<const uint32_t*>(g_surface->pixels), g_surface->w, g_surface->h, g_surface->pitch);
}

void PresentUnchanged() {
    if (!g_offscreen) {
        lumeno::platform::PresentUnchanged(nullptr, 0);
        return;
    }
    // The surface still holds the last picture, so it is reported again without drawing anything.
    FramePresented(static_cast<const uint32_t*>(g_surface->pixels), g_surface->w, g_surface->h, g_surface->pitch);
}

uint64_t OffscreenPictures() { return g_offscreenPictures; }

}  // namespace lumeno::platform::gpu
