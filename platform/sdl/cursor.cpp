/*
 * Turns a cursor file into an SDL colour cursor: DecodeCursorFile reads its first image into
 * top-down 0xAARRGGBB pixels and a hot spot, and SetCursorFromFile builds and installs the cursor,
 * keeping the one it owns in g_cursor.
 */
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/files.h"
#include "platform/host.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/video.h"

namespace lumeno::platform {
namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t o) {
    uint32_t v = 0;
    if (o + 4 <= b.size()) std::memcpy(&v, &b[o], 4);
    return v;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t o) {
    uint16_t v = 0;
    if (o + 2 <= b.size()) std::memcpy(&v, &b[o], 2);
    return v;
}

SDL_Cursor* g_cursor = nullptr;

}  // namespace

bool DecodeCursorFile(const std::vector<uint8_t>& f, std::vector<uint32_t>* pixels, int* width, int* height, int* hotX,
                      int* hotY) {
    // Needs the 6-byte file header (reserved 0, type 2, at least one image) and the first 16-byte
    // directory entry, whose offsets 4 and 6 hold the hot spot and 8 and 12 the image's size and
    // start.
    if (f.size() < 6 + 16 || U16(f, 0) != 0 || U16(f, 2) != 2 || U16(f, 4) == 0) return false;
    *hotX = U16(f, 6 + 4);
    *hotY = U16(f, 6 + 6);
    uint32_t size = U32(f, 6 + 8), off = U32(f, 6 + 12);
    if (off >= f.size() || size > f.size() - off || size < 40) return false;
    size_t h = off;
    uint32_t hdr = U32(f, h);
    // The bitmap header's height covers the colour rows and the mask rows together, so the picture
    // is half of it.
    int32_t w = int32_t(U32(f, h + 4)), hh = int32_t(U32(f, h + 8)) / 2;
    int bpp = U16(f, h + 14);
    if (hdr < 40 || w <= 0 || hh <= 0 || w > 256 || hh > 256) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    uint32_t colours = U32(f, h + 32);
    if (bpp <= 8 && colours == 0) colours = 1u << bpp;
    if (colours > 256) return false;
    size_t pal = h + hdr;
    size_t xorOff = pal + (bpp <= 8 ? colours * 4 : 0);
    // Rows are padded to 4 bytes; for example 32 pixels at 4 bits give (128+31)/32*4 = 16 bytes
    // per colour row, and (32+31)/32*4 = 4 bytes per mask row.
    size_t xorStride = ((size_t(w) * bpp + 31) / 32) * 4;
    size_t andStride = ((size_t(w) + 31) / 32) * 4;
    size_t andOff = xorOff + xorStride * hh;
    bool hasAnd = andOff + andStride * hh <= off + size;
    if (xorOff + xorStride * hh > off + size) return false;
    pixels->assign(size_t(w) * hh, 0);
    for (int y = 0; y < hh; ++y) {
        const uint8_t* row = &f[xorOff + xorStride * (hh - 1 - y)];
        for (int x = 0; x < w; ++x) {
            uint32_t argb = 0;
            if (bpp == 32) {
                std::memcpy(&argb, row + x * 4, 4);
            } else if (bpp == 24) {
                argb = 0xFF000000u | row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
            } else {
                // Pixels are packed from the high bits: at 4 bits an even x takes the upper
                // nibble, at 1 bit x=0 takes bit 7.
                unsigned idx = bpp == 8 ? row[x] : bpp == 4 ? (row[x / 2] >> ((1 - x % 2) * 4)) & 15 : (row[x / 8] >> (7 - x % 8)) & 1;
                if (idx < colours) argb = 0xFF000000u | (U32(f, pal + idx * 4) & 0xFFFFFF);
            }
            // 32-bit pixels keep their own alpha; the mask only clears pixels of the palette and
            // 24-bit forms.
            if (bpp != 32 && hasAnd) {
                const uint8_t* mrow = &f[andOff + andStride * (hh - 1 - y)];
                if ((mrow[x / 8] >> (7 - x % 8)) & 1) argb = 0;  // transparent
            }
            (*pixels)[size_t(y) * w + x] = argb;
        }
    }
    *width = w;
    *height = hh;
    return true;
}

bool SetCursorFromFile(const std::string& path) {
    if (!sdl::Window()) return false;
    std::ifstream in(MapPath(path), std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> px;
    int w = 0, h = 0, hx = 0, hy = 0;
    if (!DecodeCursorFile(f, &px, &w, &h, &hx, &hy)) {
        SetStandardCursor();
        return false;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    SDL_Cursor* c = SDL_CreateColorCursor(s, hx, hy);
    SDL_FreeSurface(s);
    if (!c) return false;
    SDL_SetCursor(c);
    // The new cursor is set before the old one is freed, so the cursor in use is never the one
    // freed.
    if (g_cursor) SDL_FreeCursor(g_cursor);
    g_cursor = c;
    return true;
}

void SetStandardCursor() {
    if (!sdl::Window()) return;
    SDL_SetCursor(SDL_GetDefaultCursor());
    if (g_cursor) SDL_FreeCursor(g_cursor);
    g_cursor = nullptr;
}

}  // namespace lumeno::platform
