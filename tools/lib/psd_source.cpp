/*
 * Parses a layered picture (the "8BPS" signature, version 1 or large version 2) into a SourcePsd,
 * optionally decoding every pixel layer to 8-bit 0xAARRGGBB, and rewrites it through WritePsd in
 * the engine's form. ReadSourcePsd walks the header and skips the colour mode data and image
 * resources. It then hands each layer list to ReadLayerList: the main layer info, or an
 * "Lr16"/"Lr32" tagged block when the main list yields nothing. ReadLayerList reads the records,
 * marks layers inside hidden groups and decodes channel blocks through DecodeBlock. All reads go
 * through Reader, whose ok flag latches false once any read overruns. ConvertSourcePsd reads with
 * pixels, turns pixel layers into frames, and otherwise uses the merged image.
 */
#include "tools/lib/psd_source.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "platform/encoding.h"
#include "tools/lib/psd_writer.h"

namespace lumeno::tools {

namespace {

// Bounds-checked big-endian reader.
struct Reader {
    // The whole input. Sub-readers are made over a prefix of it (first(end)) with the same pos, so
    // every position stays an absolute offset into the same bytes.
    std::span<const uint8_t> d;
    size_t pos = 0;
    // Latches false on the first read or skip that overruns. Later reads then return 0, so callers
    // can check ok once after a group of reads.
    bool ok = true;
    // Written as n <= size - pos rather than pos + n <= size, so a huge 64-bit length taken from
    // the file cannot wrap around. A pos set past the end by a caller also yields false.
    bool Has(uint64_t n) const { return pos <= d.size() && n <= d.size() - pos; }
    // Reads `bytes` bytes as one big-endian unsigned number: 00 00 01 02 with bytes 4 gives 258.
    // On overrun it returns 0 and parks pos at the end, so every following read fails too.
    uint64_t Get(int bytes) {
        if (!Has(uint64_t(bytes))) {
            ok = false;
            pos = d.size();
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | d[pos++];
        return v;
    }
    bool Skip(uint64_t n) {
        // Same overrun handling as Get: pos moves to the end, so nothing after a failed skip reads
        // stale bytes.
        if (!Has(n)) return ok = false, pos = d.size(), false;
        pos += size_t(n);
        return true;
    }
};

// PackBits into exactly n bytes; false when the data runs out or a run passes the end.
bool UnpackBits(Reader* r, uint8_t* out, size_t n) {
    size_t col = 0;
    while (col < n) {
        if (!r->Has(1)) return false;
        // The header byte is signed. 0..127 copies h+1 literal bytes, -1..-127 repeats the next
        // byte 1-h times, and -128 is passed over. For example, header 0xFD (-3) followed by 0x07
        // writes four 0x07 bytes.
        int8_t h = int8_t(r->d[r->pos++]);
        if (h >= 0) {
            size_t count = size_t(h) + 1;
            // Each run is checked against both the row and the input before copying. A run longer
            // than the row therefore fails instead of spilling into the next row.
            if (col + count > n || !r->Has(count)) return false;
            std::memcpy(out + col, r->d.data() + r->pos, count);
            r->pos += count;
            col += count;
        } else if (h != -128) {
            size_t count = size_t(1 - h);
            if (col + count > n || !r->Has(1)) return false;
            std::memset(out + col, r->d[r->pos++], count);
            col += count;
        }
    }
    return true;
}

// Inflates the zlib stream in `in` into exactly `size` bytes, zero-filled first. It succeeds only
// when the output is completely filled; stream end, an error, or input running out with room left
// returns false. Anything the stream holds beyond `size` is never produced.
bool InflateAll(std::span<const uint8_t> in, size_t size, std::vector<uint8_t>* out) {
    out->assign(size, 0);
    if (size == 0) return true;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out->data();
    z.avail_out = uInt(size);
    int rc = Z_OK;
    while (rc == Z_OK && z.avail_out > 0) rc = inflate(&z, Z_NO_FLUSH);
    inflateEnd(&z);
    return z.avail_out == 0;
}

// One channel's samples (w x h at `depth`) from a block, as 8-bit values.
bool DecodeBlock(std::span<const uint8_t> block, int compression, int w, int h, int depth, bool psb,
                 std::vector<uint8_t>* plane) {
    // bps is bytes per sample: 1 at depth 8, 2 at depth 16. For w 100 and h 50 at depth 16,
    // rowBytes is 200 and total is 10000.
    const size_t bps = size_t(depth / 8), rowBytes = size_t(w) * bps, total = rowBytes * size_t(h);
    std::vector<uint8_t> s;
    Reader r{block, 0};
    if (compression == 0) {
        if (!r.Has(total)) return false;
        s.assign(block.begin(), block.begin() + total);
    } else if (compression == 1) {
        // PackBits data begins with one byte count per row, 2 bytes each or 4 in a large document.
        // The counts are skipped, and each row is unpacked until it is exactly rowBytes long.
        if (!r.Skip(uint64_t(h) * (psb ? 4 : 2))) return false;
        s.resize(total);
        for (int y = 0; y < h; ++y)
            if (!UnpackBits(&r, s.data() + y * rowBytes, rowBytes)) return false;
    } else if (compression == 2 || compression == 3) {
        if (!InflateAll(block, total, &s)) return false;
        // Prediction stores each sample as the difference from its left neighbour, and adding left
        // to right restores it. 8-bit sums wrap mod 256, so 10, 5, 250 becomes 10, 15, 9; 16-bit
        // samples are summed as big-endian pairs mod 65536.
        if (compression == 3)
            for (int y = 0; y < h; ++y) {
                uint8_t* row = s.data() + y * rowBytes;
                if (bps == 1) {
                    for (int x = 1; x < w; ++x) row[x] = uint8_t(row[x] + row[x - 1]);
                } else {
                    for (int x = 1; x < w; ++x) {
                        unsigned v =
                            unsigned(row[x * 2] << 8 | row[x * 2 + 1]) + unsigned(row[x * 2 - 2] << 8 | row[x * 2 - 1]);
                        row[x * 2] = uint8_t(v >> 8), row[x * 2 + 1] = uint8_t(v);
                    }
                }
            }
    } else {
        return false;
    }
    // 16-bit values are scaled by 255/65535 with rounding. For example, 0x8000 gives
    // (32768*255+32767)/65535 = 128.
    plane->resize(size_t(w) * h);
    for (size_t i = 0; i < plane->size(); ++i)
        (*plane)[i] = bps == 1 ? s[i] : uint8_t((unsigned(s[i * 2] << 8 | s[i * 2 + 1]) * 255u + 32767u) / 65535u);
    return true;
}

// Tagged blocks whose length is eight bytes in a large document.
bool WideKey(const uint8_t* k) {
    static const char* const keys[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                       "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
    for (const char* key : keys)
        if (std::memcmp(k, key, 4) == 0) return true;
    return false;
}

// Joins a high surrogate with a following low one into one code point: D83D DE00 gives 0x1F600,
// written as F0 9F 98 80. A lone surrogate is encoded as a three-byte sequence of its own value,
// and a zero unit ends the string.
std::string Utf16ToUtf8(const std::vector<uint16_t>& u) {
    std::string out;
    for (size_t i = 0; i < u.size(); ++i) {
        uint32_t cp = u[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (u[++i] - 0xDC00);
        if (cp == 0) break;
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | cp >> 6);
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | cp >> 12);
            out += char(0x80 | (cp >> 6 & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | cp >> 18);
            out += char(0x80 | (cp >> 12 & 0x3F));
            out += char(0x80 | (cp >> 6 & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Names the colour modes ReadSourcePsd refuses, for its error text. Modes 1 and 3 are accepted and
// never reach here.
const char* ModeName(int mode) {
    switch (mode) {
        case 0: return "bitmap (1-bit)";
        case 2: return "indexed colour";
        case 4: return "CMYK colour";
        case 7: return "multichannel";
        case 8: return "duotone";
        case 9: return "Lab colour";
        default: return "an unknown colour mode";
    }
}

// The count, the records and the channel data of one layer list at r.
bool ReadLayerList(Reader& r, uint64_t end, const SourcePsd& doc, bool pixels, SourcePsd* out, std::string* error) {
    const bool psb = doc.version == 2;
    // Kept as written for EngineFormGap, where a negative count marks transparency in the merged
    // image. The magnitude is the layer count, so -3 means three layers.
    int16_t count = int16_t(r.Get(2));
    out->rawLayerCount = count;
    int n = count < 0 ? -count : count;
    std::vector<std::vector<uint64_t>> lengths;
    for (int i = 0; i < n; ++i) {
        SourcePsdLayer L;
        L.top = int32_t(r.Get(4));
        L.left = int32_t(r.Get(4));
        L.bottom = int32_t(r.Get(4));
        L.right = int32_t(r.Get(4));
        int nch = int(r.Get(2));
        std::vector<uint64_t> len;
        for (int k = 0; k < nch; ++k) {
            L.channelIds.push_back(int16_t(r.Get(2)));
            len.push_back(r.Get(psb ? 8 : 4));
        }
        // The 16 bytes cover the signature, the blend key, the four single bytes and the
        // extra-data length. A record whose signature is missing stops the whole list.
        if (!r.Has(16) || std::memcmp(r.d.data() + r.pos, "8BIM", 4) != 0)
            return *error = "layer " + std::to_string(i) + "'s record is damaged", false;
        r.Skip(8);
        L.opacity = uint8_t(r.Get(1));
        r.Get(1);  // clipping
        uint8_t flags = uint8_t(r.Get(1));
        L.hidden = flags & 2;
        r.Get(1);
        uint64_t extra = r.Get(4);
        // extraEnd is clamped to the input size before the Has check. This keeps the sub-reader x,
        // and the jump at the end of the record, within the data; x sees only this record's extra
        // data.
        size_t extraEnd = r.pos + size_t(std::min<uint64_t>(extra, r.d.size() - std::min(r.pos, r.d.size())));
        if (!r.Has(extra)) return *error = "layer " + std::to_string(i) + "'s record is cut short", false;
        Reader x{r.d.first(extraEnd), r.pos};
        uint64_t maskLen = x.Get(4);
        // The mask section is left by its stated length, whatever was read from it. A length below
        // 18 carries no rectangle and leaves mask false.
        size_t maskEnd = x.pos + size_t(maskLen);
        if (maskLen >= 18) {
            L.mask = true;
            L.maskTop = int32_t(x.Get(4));
            L.maskLeft = int32_t(x.Get(4));
            L.maskBottom = int32_t(x.Get(4));
            L.maskRight = int32_t(x.Get(4));
            L.maskDefault = uint8_t(x.Get(1));
            L.maskDisabled = x.Get(1) & 2;
        }
        x.pos = maskEnd;
        x.Skip(x.Get(4));  // blending ranges
        size_t nameLen = size_t(x.Get(1));
        std::string pascal;
        if (x.Has(nameLen)) pascal.assign(reinterpret_cast<const char*>(x.d.data() + x.pos), nameLen);
        // The Pascal name (length byte plus text) is padded to a multiple of four, and its length
        // byte has already been read. For length 5, the total is 8, so 7 bytes are skipped.
        x.Skip(((nameLen + 1 + 3) & ~size_t(3)) - 1);
        L.name = platform::ToUtf8(pascal);
        // Tagged blocks: the Unicode name and the group records.
        while (x.ok && x.Has(12) &&
               (std::memcmp(x.d.data() + x.pos, "8BIM", 4) == 0 || std::memcmp(x.d.data() + x.pos, "8B64", 4) == 0)) {
            // key points at the four bytes after the signature and is taken before Skip moves past
            // them.
            const uint8_t* key = x.d.data() + x.pos + 4;
            x.Skip(8);
            uint64_t blen = x.Get(psb && WideKey(key) ? 8 : 4);
            if (!x.Has(blen)) break;
            // b is bounded to this block, so reads for luni or lsct cannot run into the next
            // block. Afterwards x skips the whole block, whatever b consumed.
            Reader b{x.d.first(x.pos + size_t(blen)), x.pos};
            if (std::memcmp(key, "luni", 4) == 0) {
                // A 4-byte UTF-16 unit count, then the units. The count is capped by what the
                // block holds, and the result replaces the Pascal name.
                uint64_t chars = b.Get(4);
                std::vector<uint16_t> u;
                for (uint64_t k = 0; k < chars && b.Has(2); ++k) u.push_back(uint16_t(b.Get(2)));
                L.name = Utf16ToUtf8(u);
            } else if (std::memcmp(key, "lsct", 4) == 0 || std::memcmp(key, "lsdk", 4) == 0) {
                // Types 1 and 2 mark a folder record and 3 a divider record. Any other value
                // leaves the layer as Pixels.
                uint64_t type = b.Get(4);
                if (type == 1 || type == 2) L.kind = SourcePsdLayer::GroupFolder;
                else if (type == 3) L.kind = SourcePsdLayer::GroupEnd;
            }
            x.Skip(blen);
        }
        // Continues at the clamped end of the extra data, so tagged blocks that are not recognised
        // are passed over.
        r.pos = extraEnd;
        lengths.push_back(std::move(len));
        out->layers.push_back(std::move(L));
    }
    // Get returns 0 on overrun, so partly read records are rejected only by this single check.
    if (!r.ok) return *error = "the layer records are cut short", false;
    // A group's layers follow its divider and end at its folder record: a hidden folder hides them.
    std::vector<size_t> open;
    // Layers are stored bottom to top, so a divider (GroupEnd) precedes its group's layers and the
    // folder record follows them; the stack pairs them like brackets. For example, with 0 a
    // divider, 1 a layer and 2 a hidden folder, indices 0 and 1 are marked. An outer range
    // contains its inner groups, so nested layers are covered, and a folder without a divider is
    // ignored.
    for (size_t i = 0; i < out->layers.size(); ++i) {
        SourcePsdLayer& L = out->layers[i];
        if (L.kind == SourcePsdLayer::GroupEnd) open.push_back(i);
        if (L.kind == SourcePsdLayer::GroupFolder && !open.empty()) {
            size_t from = open.back();
            open.pop_back();
            if (L.hidden || L.hiddenByGroup)
                for (size_t k = from; k < i; ++k) out->layers[k].hiddenByGroup = true;
        }
    }
    // Channel data: per layer, per channel, in record order.
    for (size_t i = 0; i < out->layers.size(); ++i) {
        SourcePsdLayer& L = out->layers[i];
        std::vector<uint8_t> planes[3], alpha, mask;
        for (size_t k = 0; k < L.channelIds.size(); ++k) {
            uint64_t len = lengths[i][k];
            // Blocks are consumed per layer, per channel, in record order, each exactly its
            // recorded length. Each must also end by `end`, so it cannot run into the following
            // section.
            if (!r.Has(len) || r.pos + len > end)
                return *error = "layer \"" + L.name + "\"'s channel data is cut short", false;
            std::span<const uint8_t> block = r.d.subspan(r.pos, size_t(len));
            r.Skip(len);
            // The first two bytes of a block name its compression. A block shorter than two is
            // recorded as 0 and not decoded, which leaves its plane empty.
            int compression = len >= 2 ? (block[0] << 8 | block[1]) : 0;
            L.compressions.push_back(compression);
            // Blocks of group records, and of every layer when no pixels were asked for, are still
            // stepped over so r stays aligned and their compressions are recorded.
            if (!pixels || L.kind != SourcePsdLayer::Pixels || len < 2) continue;
            int id = L.channelIds[k];
            int w = L.Width(), h = L.Height();
            // A layer may reach past the canvas, but not by more than a canvas's worth on each side.
            if (int64_t(w) > 3 * int64_t(doc.width) || int64_t(h) > 3 * int64_t(doc.height) ||
                (L.mask && (int64_t(L.maskRight) - L.maskLeft > 3 * int64_t(doc.width) ||
                            int64_t(L.maskBottom) - L.maskTop > 3 * int64_t(doc.height))))
                return *error = "layer \"" + L.name + "\" is far larger than the canvas", false;
            // Ids 0..2 are colour planes (greyscale uses only 0), -1 is transparency and -2 the
            // user mask. The block of any other id is passed over.
            std::vector<uint8_t>* dst = id == -1            ? &alpha
                                        : id == -2          ? &mask
                                        : id >= 0 && id < 3 ? &planes[id]
                                                            : nullptr;
            if (!dst) continue;
            // The mask block covers the mask rectangle, not the layer's, so its size comes from
            // the mask bounds.
            if (id == -2)
                w = SourcePsdLayer::Span(L.maskLeft, L.maskRight), h = SourcePsdLayer::Span(L.maskTop, L.maskBottom);
            if (compression > 3)
                return *error = "layer \"" + L.name + "\" uses an unknown compression " + std::to_string(compression),
                       false;
            // The span passed on starts after the two compression bytes.
            if (!DecodeBlock(block.subspan(2), compression, w, h, doc.depth, doc.version == 2, dst))
                return *error = "layer \"" + L.name + "\"'s channel " + std::to_string(id) + " cannot be decoded",
                       false;
        }
        if (!pixels || L.kind != SourcePsdLayer::Pixels) continue;
        const int w = L.Width(), h = L.Height();
        // Greyscale (mode 1) copies its single plane into all three colour bytes.
        const bool grey = doc.mode == 1;
        L.pixels.assign(size_t(w) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                size_t p = size_t(y) * w + x;
                auto at = [&](const std::vector<uint8_t>& v) -> unsigned { return v.empty() ? 0u : v[p]; };
                unsigned red = at(planes[0]), green = grey ? red : at(planes[1]), blue = grey ? red : at(planes[2]);
                unsigned a = alpha.empty() ? 255u : alpha[p];  // no transparency channel: a Background layer
                if (L.mask && !L.maskDisabled) {
                    // The mask sits in canvas coordinates: layer pixel (x, y) is at canvas
                    // (left+x, top+y), minus the mask corner. Outside the mask rectangle, or with
                    // no mask data, maskDefault applies, so 0 makes that area fully transparent.
                    int64_t mx = int64_t(L.left) + x - L.maskLeft, my = int64_t(L.top) + y - L.maskTop;
                    int mw = SourcePsdLayer::Span(L.maskLeft, L.maskRight),
                        mh = SourcePsdLayer::Span(L.maskTop, L.maskBottom);
                    unsigned m = mx >= 0 && my >= 0 && mx < mw && my < mh && !mask.empty() ? mask[size_t(my) * mw + mx]
                                                                                           : L.maskDefault;
                    // Scales alpha by the mask with rounding: a 200 and m 128 give (25600+127)/255
                    // = 100.
                    a = (a * m + 127) / 255;
                }
                L.pixels[p] = uint32_t(a) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
            }
    }
    return true;
}

}  // namespace

bool SourcePsdLayer::HasChannel(int id) const {
    return std::find(channelIds.begin(), channelIds.end(), id) != channelIds.end();
}

const char* CompressionName(int c) {
    switch (c) {
        case 0: return "raw";
        case 1: return "PackBits";
        case 2: return "deflate";
        case 3: return "deflate+prediction";
        default: return "unknown";
    }
}

bool ReadSourcePsd(std::span<const uint8_t> file, bool pixels, SourcePsd* out, std::string* error) {
    *out = SourcePsd();
    Reader r{file, 0};
    if (file.size() < 4 || std::memcmp(file.data(), "8BPS", 4) != 0)
        return *error = "not a layered picture (no \"8BPS\" signature)", false;
    // 26 bytes is the fixed header: signature 4, version 2, reserved 6, channels 2, height 4,
    // width 4, depth 2 and mode 2.
    if (file.size() < 26) return *error = "the file is too short for a layered picture's header", false;
    r.pos = 4;
    out->version = int(r.Get(2));
    if (out->version != 1 && out->version != 2)
        return *error = "unknown layered-picture version " + std::to_string(out->version), false;
    r.Skip(6);
    out->channels = int(r.Get(2));
    // Clamped to INT32_MAX before narrowing, so a huge value fails the size check below instead of
    // turning negative.
    out->height = int(std::min<uint64_t>(r.Get(4), INT32_MAX));
    out->width = int(std::min<uint64_t>(r.Get(4), INT32_MAX));
    out->depth = int(r.Get(2));
    out->mode = int(r.Get(2));
    if (out->mode != 3 && out->mode != 1)
        return *error = std::string(ModeName(out->mode)) + " cannot be converted: save the picture in RGB colour",
               false;
    if (out->depth == 32)
        return *error =
                   "32-bit floating-point channels cannot be converted: save the picture with 8 or 16 bits per channel",
               false;
    if (out->depth != 8 && out->depth != 16)
        return *error = std::to_string(out->depth) +
                        "-bit channels cannot be converted: save the picture with 8 or 16 bits per channel",
               false;
    if (out->width <= 0 || out->height <= 0 || out->width > 30000 || out->height > 30000)
        return *error = "the canvas size " + std::to_string(out->width) + "x" + std::to_string(out->height) +
                        " is not usable",
               false;
    // Any read is bounded at 30000 a side. With pixels the limit is 8192, because every pixel is
    // then decoded.
    if (pixels && (out->width > 8192 || out->height > 8192))
        return *error = "the canvas " + std::to_string(out->width) + "x" + std::to_string(out->height) +
                        " is larger than the engine shows (8192 a side)",
               false;
    const bool psb = out->version == 2;
    // Both sections are skipped by their 4-byte lengths. A length past the end latches r.ok false,
    // which is caught just below.
    r.Skip(r.Get(4));  // colour mode data
    r.Skip(r.Get(4));  // image resources
    if (!r.ok) return *error = "the file is cut short before its layers", false;
    // The length is 8 bytes in a large document. sectionEnd marks where the merged image starts,
    // whatever is parsed inside.
    uint64_t sectionLen = r.Get(psb ? 8 : 4);
    size_t sectionStart = r.pos;
    if (!r.Has(sectionLen)) return *error = "the layer section is cut short", false;
    const uint64_t sectionEnd = sectionStart + sectionLen;
    if (sectionLen > 0) {
        uint64_t infoLen = r.Get(psb ? 8 : 4);
        size_t infoStart = r.pos;
        if (infoLen > 0) {
            if (infoStart + infoLen > sectionEnd) return *error = "the layer info is cut short", false;
            // The end of the layer info becomes the limit for channel data. r.pos is reset
            // afterwards, so padding or unread bytes are passed over.
            if (!ReadLayerList(r, infoStart + infoLen, *out, pixels, out, error)) return false;
        }
        r.pos = infoStart + size_t(infoLen);
        // The global mask, then tagged blocks: 16- and 32-bit layers may live in one of them.
        if (r.pos + 4 <= sectionEnd) r.Skip(r.Get(4));
        // Tagged blocks are searched only while no layers were found. An "Lr16" or "Lr32" block
        // holds a full layer list in the same format and ends the search once it yields layers.
        // Any other signature stops the walk.
        while (out->layers.empty() && r.ok && r.pos + 12 <= sectionEnd) {
            if (std::memcmp(file.data() + r.pos, "8BIM", 4) != 0 && std::memcmp(file.data() + r.pos, "8B64", 4) != 0)
                break;
            const uint8_t* key = file.data() + r.pos + 4;
            r.Skip(8);
            uint64_t blen = r.Get(psb && WideKey(key) ? 8 : 4);
            size_t at = r.pos;
            if (at + blen > sectionEnd) break;
            if (std::memcmp(key, "Lr16", 4) == 0 || std::memcmp(key, "Lr32", 4) == 0) {
                out->layersInTrailingBlock = true;
                if (!ReadLayerList(r, at + blen, *out, pixels, out, error)) return false;
            }
            r.pos = at + size_t(blen);
        }
    }
    // The merged image always starts at the section end. hasMerged needs at least its 2-byte
    // compression field.
    r.pos = size_t(sectionEnd);
    out->hasMerged = r.Has(2);
    if (out->hasMerged) out->mergedCompression = int(r.Get(2));
    bool anyPixels = std::any_of(out->layers.begin(), out->layers.end(),
                                 [](const SourcePsdLayer& L) { return L.kind == SourcePsdLayer::Pixels; });
    // The merged image is decoded only with pixels and no pixel layer, so a list holding nothing
    // but group records also falls back to it.
    if (pixels && !anyPixels) {
        if (!out->hasMerged) return *error = "the file has neither layers nor a merged image", false;
        const int colour = out->mode == 1 ? 1 : 3;
        const int planesIn = out->channels;
        // Only the first channel beyond the colour planes is read, as transparency. For example,
        // RGB with 5 channels reads 4 planes.
        const bool alpha = planesIn > colour;
        const size_t bps = size_t(out->depth / 8), rowBytes = size_t(out->width) * bps;
        const size_t h = size_t(out->height);
        std::vector<std::vector<uint8_t>> planes(size_t(colour + (alpha ? 1 : 0)));
        const int c = out->mergedCompression;
        // Planes are stored one after another. With PackBits, one count table for every row of all
        // planesIn channels comes before any data, so it is skipped whole.
        if (c == 1) r.Skip(uint64_t(planesIn) * h * (psb ? 4 : 2));
        for (auto& plane : planes) {
            std::vector<uint8_t> s(rowBytes * h);
            if (c == 0) {
                if (!r.Has(s.size())) return *error = "the merged image is cut short", false;
                std::memcpy(s.data(), file.data() + r.pos, s.size());
                r.pos += s.size();
            } else if (c == 1) {
                for (size_t y = 0; y < h; ++y)
                    if (!UnpackBits(&r, s.data() + y * rowBytes, rowBytes))
                        return *error = "the merged image cannot be decoded", false;
            } else {
                return *error = "the merged image uses compression " + std::to_string(c), false;
            }
            plane.resize(size_t(out->width) * h);
            for (size_t i = 0; i < plane.size(); ++i)
                plane[i] = bps == 1 ? s[i] : uint8_t((unsigned(s[i * 2] << 8 | s[i * 2 + 1]) * 255u + 32767u) / 65535u);
        }
        out->merged.resize(size_t(out->width) * h);
        for (size_t i = 0; i < out->merged.size(); ++i) {
            unsigned red = planes[0][i], green = colour == 1 ? red : planes[1][i],
                     blue = colour == 1 ? red : planes[2][i];
            unsigned a = alpha ? planes[size_t(colour)][i] : 255u;
            out->merged[i] = uint32_t(a) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
        }
    }
    return true;
}

// Checks run in a fixed order from file-wide properties down to each layer, and only the first
// difference is reported. Layer form needs 3 channels with at least two layers, or 4 channels with
// a negative count. A 3-channel file with fewer than two layers is judged by its merged image
// instead.
std::string EngineFormGap(const SourcePsd& p, bool dropHidden) {
    if (p.version == 2) return "a large document (PSB)";
    if (p.depth != 8) return std::to_string(p.depth) + "-bit channels";
    if (p.mode != 3) return "greyscale";
    int n = p.rawLayerCount < 0 ? -p.rawLayerCount : p.rawLayerCount;
    bool mergedAlpha = p.rawLayerCount < 0;
    bool layers = (p.channels == 3 && n >= 2 && !mergedAlpha) || (p.channels == 4 && n > 0 && mergedAlpha);
    bool merged = p.channels == 3 && n < 2 && !mergedAlpha;
    if (!layers && !merged)
        return std::to_string(p.channels) + " channels with " + std::to_string(n) + " layer(s)" +
               (mergedAlpha ? " and merged transparency" : "");
    if (merged) {
        if (!p.hasMerged) return "no merged image";
        // Only raw (0) and PackBits (1) merged images are in the engine's form.
        if (p.mergedCompression > 1) return "a deflated merged image";
        return "";
    }
    for (const SourcePsdLayer& L : p.layers) {
        if (L.kind != SourcePsdLayer::Pixels) return "layer groups (their records would be frames)";
        if (!L.HasChannel(-1)) return "a layer without transparency (Background) \"" + L.name + "\"";
        // Exactly four channels means colour plus transparency, so a user mask or any extra
        // channel is a gap.
        if (L.channelIds.size() != 4) return "layer masks";
        for (int c : L.compressions)
            if (c > 1) return "deflated channels";
        if (dropHidden && (L.hidden || L.hiddenByGroup)) return "hidden layers";
    }
    return "";
}

// Frames keep stored order, bottom to top. Group records are skipped, and so are hidden layers
// when dropHidden is set. Names go from UTF-8 to CP932, and the gap text comes from the parsed
// file, not from the frames.
bool ConvertSourcePsd(std::span<const uint8_t> file, bool dropHidden, std::vector<uint8_t>* out, std::string* what,
                      std::string* error) {
    SourcePsd p;
    if (!ReadSourcePsd(file, true, &p, error)) return false;
    std::vector<PsdLayer> frames;
    int groups = 0, hiddenKept = 0, hiddenDropped = 0, masks = 0;
    for (SourcePsdLayer& L : p.layers) {
        if (L.kind != SourcePsdLayer::Pixels) {
            groups += L.kind == SourcePsdLayer::GroupFolder;
            continue;
        }
        bool hidden = L.hidden || L.hiddenByGroup;
        if (hidden && dropHidden) {
            ++hiddenDropped;
            continue;
        }
        hiddenKept += hidden;
        masks += L.mask && !L.maskDisabled;
        PsdLayer f;
        f.left = L.left, f.top = L.top, f.width = L.Width(), f.height = L.Height();
        f.pixels = std::move(L.pixels);
        f.name = platform::ToCp932(L.name);
        frames.push_back(std::move(f));
    }
    std::string gap = EngineFormGap(p, dropHidden);
    // No frame means either no pixel layers existed, so merged was decoded, or every pixel layer
    // was dropped, which leaves merged empty.
    if (frames.empty()) {
        if (p.merged.empty()) return *error = "every layer is hidden and left out: nothing to show", false;
        PsdLayer f;
        f.width = p.width, f.height = p.height;
        f.pixels = std::move(p.merged);
        PsdOptions opt;
        // Transparency is written only when some merged pixel is not fully opaque, so an opaque
        // merged image gets three channels.
        opt.transparency = !std::all_of(f.pixels.begin(), f.pixels.end(), [](uint32_t px) { return px >> 24 == 255; });
        *out = WritePsd(p.width, p.height, {std::move(f)}, opt);
        *what = "converted (" + gap + ") to its merged image";
        return true;
    }
    *out = WritePsd(p.width, p.height, frames, PsdOptions{});
    *what = "converted (" + gap + ") to " + std::to_string(frames.size()) + " frame(s)";
    if (groups) *what += ", " + std::to_string(groups) + " group(s) flattened";
    if (masks) *what += ", " + std::to_string(masks) + " mask(s) applied";
    if (hiddenKept) *what += ", " + std::to_string(hiddenKept) + " hidden layer(s) kept as frames";
    if (hiddenDropped) *what += ", " + std::to_string(hiddenDropped) + " hidden layer(s) left out";
    return true;
}

}  // namespace lumeno::tools
