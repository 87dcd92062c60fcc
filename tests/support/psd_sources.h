#pragma once
// Layered pictures as art tools save them, written by code for the tests: a Background layer of
// three channels, layer groups (their bottom divider and folder records), hidden layers, user masks,
// deflated channels with and without row prediction, 16-bit channels (in the layer info or in a
// trailing "Lr16" block), the large-document form, a missing merged image, and the colour modes and
// depths nothing converts (CMYK, indexed, 32-bit float).
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lumeno::testing {

struct SourceLayer {
    enum Kind { Pixels, GroupEnd, GroupFolder };  // GroupEnd: the divider below a group's layers
    Kind kind = Pixels;
    std::string name;  // UTF-8, written as the Unicode name; the Pascal name gets its ASCII part
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, width x height
    bool background = false;       // red, green and blue only: opaque
    bool hidden = false;
    uint8_t opacity = 255;
    // User mask (channel -2): its rectangle, its bytes and the value outside it.
    bool mask = false, maskDisabled = false;
    int maskLeft = 0, maskTop = 0, maskWidth = 0, maskHeight = 0;
    std::vector<uint8_t> maskBytes;
    uint8_t maskDefault = 0;
};

struct SourceOptions {
    int compression = 1;  // 0 raw, 1 PackBits, 2 deflate, 3 deflate with row prediction
    int depth = 8;        // 8, 16 or 32 (float)
    int mode = 3;         // 3 RGB, 4 CMYK, 2 indexed, 1 grey
    bool psb = false;
    bool merged = true;        // false: the file ends after the layer section
    bool mergedAlpha = false;  // four channels in the header, negative layer count
    bool lr16 = false;         // 16-bit layers in an "Lr16" block after the global mask (empty layer info)
};

namespace psd_sources_detail {

inline void Put(std::vector<uint8_t>* o, uint64_t v, int bytes) {
    for (int s = (bytes - 1) * 8; s >= 0; s -= 8) o->push_back(uint8_t(v >> s));
}
inline void Set(std::vector<uint8_t>* o, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) (*o)[at + i] = uint8_t(v >> ((bytes - 1 - i) * 8));
}

inline std::vector<uint8_t> PackBits(const uint8_t* row, size_t n) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n;) {
        size_t len = std::min<size_t>(128, n - i);
        out.push_back(uint8_t(len - 1));
        out.insert(out.end(), row + i, row + i + len);
        i += len;
    }
    return out;
}

// One plane of 8-bit values as samples of the document's depth, one row after another.
inline std::vector<uint8_t> Samples(const std::vector<uint8_t>& plane, int depth) {
    if (depth == 8) return plane;
    std::vector<uint8_t> out;
    for (uint8_t v : plane) {
        if (depth == 16) {
            Put(&out, uint32_t(v) * 257, 2);
        } else {
            float f = v / 255.0f;
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            Put(&out, bits, 4);
        }
    }
    return out;
}

// A channel block: compression, then the rows (PackBits with its count table, or one zlib stream).
inline std::vector<uint8_t> Block(const std::vector<uint8_t>& plane, int w, int h, const SourceOptions& o) {
    std::vector<uint8_t> out;
    Put(&out, unsigned(o.compression), 2);
    if (w <= 0 || h <= 0) return out;
    const int bps = o.depth / 8;
    std::vector<uint8_t> s = Samples(plane, o.depth);
    const size_t rowBytes = size_t(w) * bps;
    if (o.compression == 0) {
        out.insert(out.end(), s.begin(), s.end());
    } else if (o.compression == 1) {
        std::vector<std::vector<uint8_t>> rows;
        for (int y = 0; y < h; ++y) rows.push_back(PackBits(s.data() + y * rowBytes, rowBytes));
        for (auto& r : rows) Put(&out, r.size(), o.psb ? 4 : 2);
        for (auto& r : rows) out.insert(out.end(), r.begin(), r.end());
    } else {
        if (o.compression == 3)  // each sample as the difference from the one before it in its row
            for (int y = h - 1; y >= 0; --y)
                for (int x = w - 1; x > 0; --x) {
                    uint8_t* p = s.data() + y * rowBytes + size_t(x) * bps;
                    if (bps == 1) {
                        p[0] = uint8_t(p[0] - p[-1]);
                    } else {
                        unsigned v = unsigned(p[0] << 8 | p[1]) - unsigned(p[-2] << 8 | p[-1]);
                        p[0] = uint8_t(v >> 8), p[1] = uint8_t(v);
                    }
                }
        uLongf n = compressBound(uLong(s.size()));
        std::vector<uint8_t> z(n);
        compress2(z.data(), &n, s.data(), uLong(s.size()), 6);
        out.insert(out.end(), z.begin(), z.begin() + n);
    }
    return out;
}

inline uint8_t ByteOf(uint32_t px, int id) {
    return id == -1 ? uint8_t(px >> 24) : id == 0 ? uint8_t(px >> 16) : id == 1 ? uint8_t(px >> 8) : uint8_t(px);
}

inline void TaggedBlock(std::vector<uint8_t>* o, const char* key, const std::vector<uint8_t>& data, bool wide) {
    o->insert(o->end(), {'8', 'B', 'I', 'M'});
    o->insert(o->end(), key, key + 4);
    std::vector<uint8_t> d = data;
    if (d.size() % 2) d.push_back(0);
    Put(o, d.size(), wide ? 8 : 4);
    o->insert(o->end(), d.begin(), d.end());
}

// The count, the records and the channel data of a layer list.
inline std::vector<uint8_t> LayerInfo(const std::vector<SourceLayer>& layers, const SourceOptions& o) {
    std::vector<uint8_t> out, data;
    int n = int(layers.size());
    Put(&out, uint16_t(int16_t(o.mergedAlpha ? -n : n)), 2);
    const int lenBytes = o.psb ? 8 : 4;
    for (const SourceLayer& L : layers) {
        std::vector<int> ids;
        if (o.mode == 4) ids = {-1, 0, 1, 2, 3};
        else if (o.mode == 1) ids = {-1, 0};
        else ids = L.background ? std::vector<int>{0, 1, 2} : std::vector<int>{-1, 0, 1, 2};
        if (L.mask) ids.push_back(-2);
        bool empty = L.kind != SourceLayer::Pixels;
        int w = empty ? 0 : L.width, h = empty ? 0 : L.height;
        Put(&out, uint32_t(empty ? 0 : L.top), 4);
        Put(&out, uint32_t(empty ? 0 : L.left), 4);
        Put(&out, uint32_t(empty ? 0 : L.top + h), 4);
        Put(&out, uint32_t(empty ? 0 : L.left + w), 4);
        Put(&out, ids.size(), 2);
        for (int id : ids) {
            std::vector<uint8_t> plane;
            int pw = w, ph = h;
            if (id == -2) {
                plane = L.maskBytes;
                pw = L.maskWidth, ph = L.maskHeight;
            } else {
                for (int i = 0; i < w * h; ++i)
                    plane.push_back(o.mode == 4 ? uint8_t(255 - ByteOf(L.pixels[i], id < 3 ? id : 0))
                                                : ByteOf(L.pixels[i], id));
            }
            std::vector<uint8_t> b = Block(plane, pw, ph, o);
            Put(&out, uint16_t(int16_t(id)), 2);
            Put(&out, b.size(), lenBytes);
            data.insert(data.end(), b.begin(), b.end());
        }
        out.insert(out.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm'});
        uint8_t flags = uint8_t(8 | (L.hidden ? 2 : 0) | (empty ? 16 : 0));
        out.insert(out.end(), {L.opacity, 0, flags, 0});
        std::vector<uint8_t> extra;
        if (L.mask) {
            Put(&extra, 20, 4);
            Put(&extra, uint32_t(L.maskTop), 4);
            Put(&extra, uint32_t(L.maskLeft), 4);
            Put(&extra, uint32_t(L.maskTop + L.maskHeight), 4);
            Put(&extra, uint32_t(L.maskLeft + L.maskWidth), 4);
            extra.push_back(L.maskDefault);
            extra.push_back(L.maskDisabled ? 2 : 0);
            Put(&extra, 0, 2);
        } else {
            Put(&extra, 0, 4);
        }
        Put(&extra, 0, 4);  // blending ranges
        std::string ascii;
        for (char c : L.name)
            if (uint8_t(c) < 0x80) ascii += c;
        extra.push_back(uint8_t(ascii.size()));
        extra.insert(extra.end(), ascii.begin(), ascii.end());
        while ((ascii.size() + 1) % 4) extra.push_back(0), ascii += '\0';
        // The Unicode name: UTF-8 to UTF-16 (the tests use the basic plane only).
        std::vector<uint16_t> u16;
        for (size_t i = 0; i < L.name.size();) {
            uint8_t c = uint8_t(L.name[i]);
            uint32_t cp;
            if (c < 0x80) cp = c, i += 1;
            else if (c < 0xE0) cp = (c & 0x1F) << 6 | (L.name[i + 1] & 0x3F), i += 2;
            else cp = (c & 0x0F) << 12 | (L.name[i + 1] & 0x3F) << 6 | (L.name[i + 2] & 0x3F), i += 3;
            u16.push_back(uint16_t(cp));
        }
        std::vector<uint8_t> luni;
        Put(&luni, u16.size(), 4);
        for (uint16_t ch : u16) Put(&luni, ch, 2);
        TaggedBlock(&extra, "luni", luni, false);
        if (L.kind != SourceLayer::Pixels) {
            std::vector<uint8_t> sect;
            Put(&sect, L.kind == SourceLayer::GroupEnd ? 3 : 1, 4);
            TaggedBlock(&extra, "lsct", sect, false);
        }
        Put(&out, extra.size(), 4);
        out.insert(out.end(), extra.begin(), extra.end());
    }
    out.insert(out.end(), data.begin(), data.end());
    if (out.size() % 2) out.push_back(0);
    return out;
}

}  // namespace psd_sources_detail

// The whole file: header, colour data (a palette for indexed), no resources, the layer section, and
// the merged image composed from the visible pixel layers (over white when it has no transparency).
inline std::vector<uint8_t> WriteSourcePsd(int width, int height, const std::vector<SourceLayer>& layers,
                                           const SourceOptions& o) {
    using namespace psd_sources_detail;
    std::vector<uint8_t> f = {'8', 'B', 'P', 'S'};
    const int channels = o.mode == 4 ? 4 : o.mode == 2 ? 1 : o.mode == 1 ? 1 : 3;
    Put(&f, o.psb ? 2 : 1, 2);
    f.insert(f.end(), 6, 0);
    Put(&f, channels + (o.mergedAlpha ? 1 : 0), 2);
    Put(&f, uint32_t(height), 4);
    Put(&f, uint32_t(width), 4);
    Put(&f, unsigned(o.depth), 2);
    Put(&f, unsigned(o.mode), 2);
    if (o.mode == 2) {
        Put(&f, 768, 4);
        for (int i = 0; i < 768; ++i) f.push_back(uint8_t(i % 256));
    } else {
        Put(&f, 0, 4);
    }
    Put(&f, 0, 4);  // image resources
    const int lenBytes = o.psb ? 8 : 4;
    size_t sectionAt = f.size();
    Put(&f, 0, lenBytes);
    if (!layers.empty() && o.mode != 2) {
        std::vector<uint8_t> info = LayerInfo(layers, o);
        if (o.lr16) {
            Put(&f, 0, lenBytes);  // empty layer info
            Put(&f, 0, 4);         // global mask
            TaggedBlock(&f, o.depth == 32 ? "Lr32" : "Lr16", info, o.psb);
        } else {
            Put(&f, info.size(), lenBytes);
            f.insert(f.end(), info.begin(), info.end());
            Put(&f, 0, 4);  // global mask
        }
    }
    Set(&f, sectionAt, f.size() - sectionAt - lenBytes, lenBytes);
    if (!o.merged) return f;

    // Merged image: the visible pixel layers over white (or over transparency).
    std::vector<uint32_t> merged(size_t(width) * height, o.mergedAlpha ? 0u : 0xFFFFFFFFu);
    for (const SourceLayer& L : layers) {
        if (L.kind != SourceLayer::Pixels || L.hidden) continue;
        for (int y = 0; y < L.height; ++y)
            for (int x = 0; x < L.width; ++x) {
                int cx = L.left + x, cy = L.top + y;
                if (cx < 0 || cy < 0 || cx >= width || cy >= height) continue;
                uint32_t p = L.pixels[size_t(y) * L.width + x];
                if (L.background || (p >> 24) == 255) merged[size_t(cy) * width + cx] = p | 0xFF000000u;
            }
    }
    std::vector<int> ids;
    if (o.mode == 4) ids = {0, 1, 2, 3};
    else if (o.mode == 2 || o.mode == 1) ids = {0};
    else ids = {0, 1, 2};
    if (o.mergedAlpha) ids.push_back(-1);
    SourceOptions mo = o;
    if (mo.compression > 1) mo.compression = 1;  // the merged image is never deflated
    Put(&f, unsigned(mo.compression), 2);
    std::vector<std::vector<uint8_t>> planes;
    for (int id : ids) {
        std::vector<uint8_t> plane;
        for (uint32_t p : merged) plane.push_back(ByteOf(p, id < 3 ? id : 0));
        planes.push_back(Samples(plane, o.depth));
    }
    const size_t rowBytes = size_t(width) * (o.depth / 8);
    if (mo.compression == 0) {
        for (auto& p : planes) f.insert(f.end(), p.begin(), p.end());
        return f;
    }
    std::vector<std::vector<uint8_t>> rows;
    for (auto& p : planes)
        for (int y = 0; y < height; ++y) rows.push_back(PackBits(p.data() + y * rowBytes, rowBytes));
    for (auto& r : rows) Put(&f, r.size(), o.psb ? 4 : 2);
    for (auto& r : rows) f.insert(f.end(), r.begin(), r.end());
    return f;
}

// A layer of one colour.
inline SourceLayer Solid(const std::string& name, int left, int top, int w, int h, uint32_t argb) {
    SourceLayer L;
    L.name = name;
    L.left = left, L.top = top, L.width = w, L.height = h;
    L.pixels.assign(size_t(w) * h, argb);
    return L;
}
inline SourceLayer Divider(SourceLayer::Kind kind, const std::string& name, bool hidden = false) {
    SourceLayer L;
    L.kind = kind;
    L.name = name;
    L.hidden = hidden;
    return L;
}

}  // namespace lumeno::testing
