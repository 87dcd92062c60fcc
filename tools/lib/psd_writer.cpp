/*
 * Writes layered pictures in the engine's form and packs bytes with PackBits and an LZSS scheme.
 * WritePsd emits the fixed header of an 8-bit RGB version 1 document. Next comes the layer
 * section: records, then all channel blocks from ChannelBlock, with section and info lengths
 * patched afterwards through Set32. A merged image composed with Over follows. Multi-byte fields
 * are big-endian through Put16 and Put32, except PackLzss's size prefix, which is little-endian.
 */
#include "tools/lib/psd_writer.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace lumeno::tools {
namespace {

void Put16(std::vector<uint8_t>* o, unsigned v) {
    o->push_back(uint8_t(v >> 8));
    o->push_back(uint8_t(v));
}
void Put32(std::vector<uint8_t>* o, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) o->push_back(uint8_t(v >> s));
}
// Overwrites a 4-byte placeholder written earlier at `at`, so a length can be filled in once the
// bytes it counts exist.
void Set32(std::vector<uint8_t>* o, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*o)[at + i] = uint8_t(v >> (24 - 8 * i));
}

// Picks a channel's byte from 0xAARRGGBB: 0 red, 1 green, 2 blue, and any other id (-1
// transparency) alpha.
uint8_t ChannelByte(uint32_t px, int id) {
    switch (id) {
    case 0: return uint8_t(px >> 16);
    case 1: return uint8_t(px >> 8);
    case 2: return uint8_t(px);
    default: return uint8_t(px >> 24);
    }
}

// One channel block of a layer (compression, then raw rows, count table + PackBits rows, or one zlib
// stream of all rows).
std::vector<uint8_t> ChannelBlock(const std::vector<uint32_t>& px, int w, int h, int id, bool rle, int zip) {
    std::vector<uint8_t> out;
    // zip 2 and 3 take precedence over rle. With zip 3 each byte is stored minus its left
    // neighbour in the row, mod 256, so 10, 15, 9 becomes 10, 5, 250.
    if (zip == 2 || zip == 3) {
        Put16(&out, unsigned(zip));
        std::vector<uint8_t> plain;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t v = ChannelByte(px[size_t(y) * w + x], id);
                if (zip == 3 && x > 0) v = uint8_t(v - ChannelByte(px[size_t(y) * w + x - 1], id));
                plain.push_back(v);
            }
        uLongf n = compressBound(uLong(plain.size()));
        std::vector<uint8_t> packed(n);
        // If compress2 fails, the block holds only its two compression bytes.
        if (compress2(packed.data(), &n, plain.data(), uLong(plain.size()), Z_BEST_COMPRESSION) != Z_OK) n = 0;
        out.insert(out.end(), packed.begin(), packed.begin() + n);
        return out;
    }
    Put16(&out, rle ? 1 : 0);
    std::vector<uint8_t> row(static_cast<size_t>(std::max(w, 0)));
    if (!rle) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.push_back(ChannelByte(px[size_t(y) * w + x], id));
        return out;
    }
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) row[x] = ChannelByte(px[size_t(y) * w + x], id);
        rows.push_back(PackBits(row.data(), row.size()));
    }
    // All row byte counts, two bytes each, come before the packed rows.
    for (auto& r : rows) Put16(&out, unsigned(r.size()));
    for (auto& r : rows) out.insert(out.end(), r.begin(), r.end());
    return out;
}

// Source-over on unpremultiplied 0xAARRGGBB. Result alpha is a + da(255-a)/255, and each colour is
// the alpha-weighted mix divided by it. For example, half-transparent red (a 128) over opaque blue
// gives oa 128+127 = 255, red (255*128)/255 = 128 and blue (255*255*127/255)/255 = 127.
uint32_t Over(uint32_t d, uint32_t s) {
    unsigned a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    unsigned da = d >> 24;
    unsigned oa = a + da * (255 - a) / 255;
    uint32_t out = oa << 24;
    for (int sh = 0; sh < 24; sh += 8) {
        unsigned sc = (s >> sh) & 255, dc = (d >> sh) & 255;
        unsigned c = oa ? (sc * a + dc * da * (255 - a) / 255) / oa : 0;
        out |= std::min(c, 255u) << sh;
    }
    return out;
}

}  // namespace

// Runs of 2 to 128 equal bytes become header 1-run plus the byte. Literals take up to 128 bytes
// and stop before three equal bytes so a run can start there. For example, 1 2 3 3 3 gives header
// 1 with 1 2, then 0xFE with 3.
std::vector<uint8_t> PackBits(const uint8_t* row, size_t n) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            out.push_back(uint8_t(int8_t(1 - int(run))));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        size_t start = i, len = 0;
        while (i < n && len < 128) {
            if (i + 2 < n && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
            ++i;
            ++len;
        }
        out.push_back(uint8_t(len - 1));
        out.insert(out.end(), row + start, row + start + len);
    }
    return out;
}

// Records and channel blocks are built in one loop over the layers. The blocks are held back and
// appended after all records, and each record's channel lengths come from the blocks already
// built.
std::vector<uint8_t> WritePsd(int width, int height, const std::vector<PsdLayer>& layers, const PsdOptions& opt) {
    std::vector<uint8_t> o;
    const int channels = opt.transparency ? 4 : 3;
    o.insert(o.end(), {'8', 'B', 'P', 'S'});
    Put16(&o, 1);
    o.insert(o.end(), 6, 0);
    Put16(&o, unsigned(channels));
    Put32(&o, uint32_t(height));
    Put32(&o, uint32_t(width));
    Put16(&o, 8);
    Put16(&o, 3);
    Put32(&o, 0);  // colour mode data
    Put32(&o, 0);  // image resources

    // Layer and mask information.
    size_t sectionAt = o.size();
    Put32(&o, 0);
    size_t infoAt = o.size();
    Put32(&o, 0);
    if (!layers.empty()) {
        int n = int(layers.size());
        // A negative count marks the merged image's fourth channel as transparency. Id -1 is
        // placed first, so each record lists transparency before colour.
        Put16(&o, unsigned(uint16_t(int16_t(opt.transparency ? -n : n))));
        std::vector<int> ids = {0, 1, 2};
        if (opt.transparency) ids.insert(ids.begin(), -1);
        std::vector<std::vector<std::vector<uint8_t>>> blocks;
        for (const auto& L : layers) {
            std::vector<std::vector<uint8_t>> b;
            for (int id : ids) b.push_back(ChannelBlock(L.pixels, L.width, L.height, id, opt.rle, opt.zip));
            Put32(&o, uint32_t(L.top));
            Put32(&o, uint32_t(L.left));
            Put32(&o, uint32_t(L.top + L.height));
            Put32(&o, uint32_t(L.left + L.width));
            Put16(&o, unsigned(ids.size()));
            for (size_t k = 0; k < ids.size(); ++k) {
                Put16(&o, unsigned(uint16_t(int16_t(ids[k]))));
                Put32(&o, uint32_t(b[k].size()));
            }
            // Blend key "norm", then opacity 255, clipping 0, flags 0 and a filler byte.
            o.insert(o.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm'});
            o.insert(o.end(), {255, 0, 0, 0});
            std::vector<uint8_t> extra;
            Put32(&extra, 0);  // layer mask data
            Put32(&extra, 0);  // blending ranges
            // A Pascal name cut to 255 bytes and padded so the length byte plus text is a multiple
            // of four; 6 bytes of text become 7, padded to 8.
            std::string name = L.name.substr(0, 255);
            extra.push_back(uint8_t(name.size()));
            extra.insert(extra.end(), name.begin(), name.end());
            while ((name.size() + 1) % 4) {
                extra.push_back(0);
                name.push_back('\0');
            }
            Put32(&o, uint32_t(extra.size()));
            o.insert(o.end(), extra.begin(), extra.end());
            blocks.push_back(std::move(b));
        }
        for (auto& b : blocks)
            for (auto& blk : b) o.insert(o.end(), blk.begin(), blk.end());
        // A padding byte keeps the layer info length even.
        if ((o.size() - infoAt - 4) % 2) o.push_back(0);
        Set32(&o, infoAt, uint32_t(o.size() - infoAt - 4));
    }
    Put32(&o, 0);  // global layer mask
    Set32(&o, sectionAt, uint32_t(o.size() - sectionAt - 4));

    // Merged image: the layers composed over transparency.
    std::vector<uint32_t> merged(size_t(width) * height, 0);
    for (const auto& L : layers)
        for (int y = 0; y < L.height; ++y)
            for (int x = 0; x < L.width; ++x) {
                int cx = L.left + x, cy = L.top + y;
                if (cx < 0 || cy < 0 || cx >= width || cy >= height) continue;
                uint32_t& d = merged[size_t(cy) * width + cx];
                d = Over(d, L.pixels[size_t(y) * L.width + x]);
            }
    // Without transparency, only alpha is forced opaque; the colour keeps the composed values.
    if (!opt.transparency)
        for (auto& p : merged) p |= 0xFF000000u;
    std::vector<int> planes = {0, 1, 2};
    if (opt.transparency) planes.push_back(-1);
    // The merged image uses raw or PackBits for all planes, whatever opt.zip says. Its PackBits
    // count table covers every plane's rows before any data.
    Put16(&o, opt.rle ? 1 : 0);
    std::vector<uint8_t> row(static_cast<size_t>(width));
    if (!opt.rle) {
        for (int id : planes)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) o.push_back(ChannelByte(merged[size_t(y) * width + x], id));
    } else {
        std::vector<std::vector<uint8_t>> rows;
        for (int id : planes)
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) row[x] = ChannelByte(merged[size_t(y) * width + x], id);
                rows.push_back(PackBits(row.data(), row.size()));
            }
        for (auto& r : rows) Put16(&o, unsigned(r.size()));
        for (auto& r : rows) o.insert(o.end(), r.begin(), r.end());
    }
    return o;
}

// Output is a 4-byte little-endian input size, then groups of one flag byte and up to eight items:
// a set bit is a literal, a clear bit a two-byte match of 3 to 18 bytes. The position is stored as
// (4078 + absolute position) & 4095 with the length minus 3 in the low nibble. For example,
// position 300 with length 5 gives 0x1A, 0x12.
std::vector<uint8_t> PackLzss(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    uint32_t n = uint32_t(size);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
    constexpr size_t kWindow = 4096 - 18;
    constexpr int kChain = 48;
    // Hash chains over positions of the input seen so far.
    std::vector<int64_t> head(1 << 14, -1), prev(size, -1);
    // Reads data[i+2], so it is only called where i+3 <= size.
    auto hash = [&](size_t i) { return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & ((1 << 14) - 1); };
    size_t i = 0;
    while (i < size) {
        size_t flagAt = out.size();
        out.push_back(0);
        uint8_t flags = 0;
        for (int bit = 0; bit < 8 && i < size; ++bit) {
            size_t bestLen = 0, bestPos = 0;
            if (i + 3 <= size) {
                int64_t cand = head[hash(i)];
                for (int chain = 0; cand >= 0 && chain < kChain; ++chain, cand = prev[size_t(cand)]) {
                    size_t c = size_t(cand);
                    // Chains run in decreasing position, so once a candidate is out of the window
                    // every later one is too.
                    if (i - c > kWindow) break;
                    // A match may overlap the bytes being encoded; comparisons read the input
                    // itself, up to 18 bytes.
                    size_t len = 0, maxLen = std::min<size_t>(18, size - i);
                    while (len < maxLen && data[c + len] == data[i + len]) ++len;
                    if (len > bestLen) {
                        bestLen = len;
                        bestPos = c;
                        if (len == 18) break;
                    }
                }
            }
            size_t step;
            if (bestLen >= 3) {
                unsigned off = unsigned(4078 + bestPos) & 4095;
                out.push_back(uint8_t(off));
                out.push_back(uint8_t(((off >> 4) & 0xF0) | (bestLen - 3)));
                step = bestLen;
            } else {
                flags |= uint8_t(1 << bit);
                out.push_back(data[i]);
                step = 1;
            }
            // Every position consumed, including those inside a match, enters the chains so later
            // matches can start there.
            for (size_t k = 0; k < step; ++k, ++i) {
                if (i + 3 <= size) {
                    size_t hv = hash(i);
                    prev[i] = head[hv];
                    head[hv] = int64_t(i);
                }
            }
        }
        out[flagAt] = flags;
    }
    return out;
}

}  // namespace lumeno::tools
