#include "engine/resources/layered_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "engine/common/gameconfig.h"
#include "engine/resources/system_error.h"
#include "engine/resources/unpack.h"
#include "platform/encoding.h"

using lumeno::platform::Sj;

namespace {

const char* kTag = "SCRIPT";

uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Bounds-checked cursor over the file image.
struct Cursor {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool Has(size_t n) const { return pos <= size && size - pos >= n; }
    bool Skip(uint64_t n) {
        if (pos > size || n > size - pos) return false;
        pos += size_t(n);
        return true;
    }
};

// One PackBits row into `out` (rowWidth bytes); false on an overrun of the row or the data.
bool PackBitsRow(Cursor* c, int64_t rowWidth, uint8_t* out) {
    int64_t col = 0;
    const uint8_t* d = c->data;
    while (col < rowWidth) {
        if (!c->Has(1)) return false;
        int8_t n = int8_t(d[c->pos++]);
        if (n >= 0) {
            int64_t count = n + 1;
            if (col + count > rowWidth || !c->Has(size_t(count))) return false;
            std::memcpy(out + col, d + c->pos, size_t(count));
            c->pos += size_t(count);
            col += count;
        } else if (n != -128) {
            int64_t count = 1 - n;
            if (col + count > rowWidth || !c->Has(1)) return false;
            std::memset(out + col, d[c->pos++], size_t(count));
            col += count;
        }
    }
    return true;
}

// Inflates a zlib stream that must yield exactly `size` bytes (more is ignored). The output is bounded
// by what deflate can reach from the input, so a damaged size never allocates beyond it.
bool Inflate(const uint8_t* in, size_t inSize, uint64_t size, std::vector<uint8_t>* out) {
    constexpr uint64_t kMaxRatio = 1032;  // deflate's best case is about 1032:1
    if (size == 0 || size > uint64_t(inSize) * kMaxRatio || size > uint64_t(UINT32_MAX)) return false;
    out->assign(size_t(size), 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(std::min<size_t>(inSize, UINT32_MAX));
    z.next_out = out->data();
    z.avail_out = uInt(size);
    int rc = Z_OK;
    while (rc == Z_OK && z.avail_out > 0) rc = inflate(&z, Z_NO_FLUSH);
    inflateEnd(&z);
    return z.avail_out == 0 && (rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR);
}

// Spreads a row of channel bytes into every fourth byte of the pixels it covers on the canvas.
void Scatter(const uint8_t* row, int64_t count, int64_t x0, int64_t canvasWidth, uint8_t* dstRow, int pixelStep,
             int columnStep) {
    if (columnStep == 1 && pixelStep == 4) {
        int64_t from = std::max<int64_t>(0, -x0), to = std::min<int64_t>(count, canvasWidth - x0);
        uint8_t* o = dstRow + (x0 + from) * 4;
        for (int64_t k = from; k < to; ++k, o += 4) *o = row[k];
        return;
    }
    for (int64_t k = 0; k < count; ++k) {
        int64_t x = x0 + k * columnStep;
        if (x >= 0 && x < canvasWidth) dstRow[x * pixelStep] = row[k];
    }
}

}  // namespace

struct LayeredImage::Header {
    uint16_t channels = 0;
    uint32_t height = 0, width = 0;
    uint16_t depth = 0, mode = 0;
    bool layerPosOk = false;     // the layer-and-mask section's length is readable
    size_t layerPos = 0;         // its length field
    bool mergedPosOk = false;    // the merged data's compression field is readable
    size_t mergedPos = 0;
    bool countOk = false;        // a layer count is present
    int16_t rawCount = 0;
    size_t recordsPos = 0;       // first layer record
    size_t layerInfoEnd = 0;     // end of the layer info (as its length says)
};

LayeredImage::LayeredImage() = default;
LayeredImage::~LayeredImage() { Release(); }

void LayeredImage::Release() {
    image.clear();
    image.shrink_to_fit();
    frameRecords.clear();
    width = height = 0;
    useLayers = 0;
    layerCount = 0;
    std::memset(path, 0, sizeof path);
}

bool LayeredImage::Fail(int number, const char* message) { return lumeno::SystemError(kTag, number, Sj(message), path); }

// Reads the header fields and section positions. errUnreadable: too short for a header; errInvalid:
// signature, version or reserved bytes wrong.
bool LayeredImage::ReadHeader(Header* h, int errUnreadable, int errInvalid) {
    if (image.size() < 26) return Fail(errUnreadable, "イメージ情報が取得できない");
    const uint8_t* d = image.data();
    if (std::memcmp(d, "8BPS", 4) != 0 || Be16(d + 4) != 1) return Fail(errInvalid, "ファイルヘッダが不正");
    for (int i = 6; i < 12; ++i)
        if (d[i] != 0) return Fail(errInvalid, "ファイルヘッダが不正");
    h->channels = Be16(d + 12);
    h->height = Be32(d + 14);
    h->width = Be32(d + 18);
    h->depth = Be16(d + 22);
    h->mode = Be16(d + 24);
    Cursor c{d, image.size(), 26};
    if (!c.Has(4) || !c.Skip(4 + uint64_t(Be32(d + c.pos)))) return true;  // colour mode data
    if (!c.Has(4) || !c.Skip(4 + uint64_t(Be32(d + c.pos)))) return true;  // image resources
    if (!c.Has(4)) return true;
    h->layerPosOk = true;
    h->layerPos = c.pos;
    uint32_t layerLen = Be32(d + c.pos);
    Cursor merged = c;
    if (merged.Skip(4 + uint64_t(layerLen)) && merged.Has(2)) {
        h->mergedPosOk = true;
        h->mergedPos = merged.pos;
    }
    if (layerLen != 0 && c.Skip(4) && c.Has(4)) {
        uint32_t infoLen = Be32(d + c.pos);
        c.pos += 4;
        // An empty layer info holds no count (the bytes after it belong to the global mask).
        if (infoLen >= 2 && c.Has(2)) {
            h->countOk = true;
            h->rawCount = int16_t(Be16(d + c.pos));
            h->recordsPos = c.pos + 2;
            h->layerInfoEnd = c.pos + infoLen;
        }
    }
    return true;
}

bool LayeredImage::Load(const char* p, uint8_t flag) {
    Release();
    std::snprintf(path, sizeof path, "%s", p ? p : "");
    std::vector<uint8_t> bytes;
    if (lumeno::ReadPictureFile(path, lumeno::PsdHeadKey(), &bytes) == lumeno::PictureSource::None)
        return Fail(290, "ファイルが開けない");
    std::string keep = path;
    bool ok = LoadMemory(bytes.data(), bytes.size(), keep.c_str());
    return ok;
}

bool LayeredImage::LoadMemory(const uint8_t* data, size_t size, const char* p) {
    Release();
    std::snprintf(path, sizeof path, "%s", p ? p : "");
    if (size == 0) return Fail(297, "データサイズがおかしい");
    if (size >= 4 && std::memcmp(data, "8BPS", 4) == 0) {
        image.assign(data, data + size);
    } else if (!lumeno::UnpackPacked(data, size, &image)) {
        return Fail(333, "イメージ情報が取得できない");
    }
    if (image.empty()) return Fail(318, "メモリが足りない");
    Header h;
    if (!ReadHeader(&h, 333, 333)) {
        image.clear();
        return false;
    }
    if (h.mode != 3) {
        image.clear();
        return Fail(340, "現在サポートしていないカラーモ－ド");
    }
    if (h.depth != 8) {
        image.clear();
        return Fail(347, "現在サポートしていない色深度");
    }
    // A canvas without pixels or beyond the format's limit cannot be a real picture.
    if (h.width == 0 || h.height == 0 || h.width > uint32_t(kMaxSide) || h.height > uint32_t(kMaxSide)) {
        image.clear();
        return Fail(333, "イメージ情報が取得できない");
    }
    int count = h.countOk ? (h.rawCount < 0 ? -int(h.rawCount) : int(h.rawCount)) : 0;
    bool mergedAlpha = h.countOk && h.rawCount < 0;
    int channels = h.channels;
    if (channels == 3 && count >= 2 && !mergedAlpha) {
        useLayers = 1;
    } else if (channels == 3 && count < 2 && !mergedAlpha) {
        useLayers = 0;
    } else if (channels == 4 && count > 0 && mergedAlpha) {
        useLayers = 1;
    } else {
        char detail[512];
        std::snprintf(detail, sizeof detail, Sj("\n%s\nチャネル数 %d\nレイヤ数 %d\nαチャネル %s"), path, channels,
                      count, mergedAlpha ? "true" : "false");
        image.clear();
        return lumeno::SystemError(kTag, 382, Sj("現在サポートしていないチャネルの数"), detail);
    }
    if (!DataCanFill(image.size(), h.width, h.height, uint64_t(std::max(count, 1)))) {
        image.clear();
        return Fail(297, "データサイズがおかしい");
    }
    width = int32_t(h.width);
    height = int32_t(h.height);
    layerCount = count == 0 ? 1 : count;
    if (useLayers && lumeno::GameCfg().GetInt("PsdGroupRecordsAreFrames", 1) == 0) MapFrames(h, count);
    return true;
}

// Finds the layer records that are a group's divider or folder (a "lsct" or "lsdk" block of type 1,
// 2 or 3 in their extra data) and numbers the frames over the others. A record walk that runs out
// of data leaves the numbering as it was; decoding then reports what is wrong.
void LayeredImage::MapFrames(const Header& h, int count) {
    const uint8_t* d = image.data();
    Cursor rec{d, image.size(), h.recordsPos};
    std::vector<int> frames;
    for (int i = 0; i < count; ++i) {
        if (!rec.Has(18)) return;
        int nch = Be16(d + rec.pos + 16);
        if (!rec.Has(34 + size_t(nch) * 6)) return;
        size_t extraAt = rec.pos + 34 + size_t(nch) * 6;
        uint32_t extra = Be32(d + extraAt - 4);
        if (!rec.Skip(34 + uint64_t(nch) * 6 + extra)) return;
        // The extra data: mask data and blending ranges (each a u32 length and bytes), the Pascal
        // name padded to four bytes, then tagged blocks "8BIM" key u32-length data.
        Cursor x{d, extraAt + extra, extraAt};
        bool group = false;
        for (int part = 0; part < 2 && x.Has(4); ++part) x.Skip(4 + uint64_t(Be32(d + x.pos)));
        if (x.Has(1)) x.Skip((size_t(d[x.pos]) + 4) & ~size_t(3));
        while (x.Has(12) && std::memcmp(d + x.pos, "8BIM", 4) == 0) {
            const uint8_t* key = d + x.pos + 4;
            uint32_t len = Be32(d + x.pos + 8);
            x.pos += 12;
            if ((std::memcmp(key, "lsct", 4) == 0 || std::memcmp(key, "lsdk", 4) == 0) && len >= 4 && x.Has(4)) {
                uint32_t type = Be32(d + x.pos);
                group |= type >= 1 && type <= 3;
            }
            if (!x.Skip(len)) break;
        }
        if (!group) frames.push_back(i);
    }
    if (frames.empty() || int(frames.size()) == count) return;
    frameRecords = std::move(frames);
    layerCount = int32_t(frameRecords.size());
}

bool LayeredImage::DecodeLayer(uint8_t* buffer, int index, int pitch, uint8_t* hasAlpha) {
    if (hasAlpha) *hasAlpha = useLayers;
    if (useLayers) {
        static const int ids[4] = {0, 1, 2, -1};
        static const int offsets[4] = {2, 1, 0, 3};
        int record = index >= 0 && size_t(index) < frameRecords.size() ? frameRecords[size_t(index)] : index;
        for (int i = 0; i < 4; ++i)
            if (!DecodeChannel(buffer, record, ids[i], 4, 1, offsets[i], pitch)) break;
        return true;
    }
    if (!DecodeMerged(buffer, pitch)) return false;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = buffer + int64_t(y) * pitch;
        for (int x = 0; x < width; ++x) row[x * 4 + 3] = 255;
    }
    return true;
}

bool LayeredImage::DecodeMerged(uint8_t* buffer, int pitch) {
    if (!buffer) return Fail(720, "書き込み先のポインタが不正");
    Header h;
    if (!ReadHeader(&h, 728, 742)) return false;
    if (!h.layerPosOk) return Fail(754, "レイヤストラクチャーのポインタが不正");
    if (!h.mergedPosOk) return Fail(768, "チャネルのポインタが不正");
    Cursor c{image.data(), image.size(), h.mergedPos};
    uint16_t compression = Be16(image.data() + c.pos);
    c.pos += 2;
    if (compression > 1) {
        char detail[16];
        std::snprintf(detail, sizeof detail, "%d", compression);
        lumeno::SystemError(kTag, 184, Sj("不明な圧縮タイプ"), detail);
    }
    bool raw = compression == 0;
    if (!raw && !c.Skip(uint64_t(h.channels) * h.height * 2)) return Fail(799, "RLE データがオーバーランしました");
    if (raw && !c.Has(size_t(3) * size_t(width) * size_t(height))) return Fail(768, "チャネルのポインタが不正");
    static const int offsets[3] = {2, 1, 0};
    std::vector<uint8_t> line(static_cast<size_t>(width));
    for (int ch = 0; ch < 3; ++ch) {
        for (int y = 0; y < height; ++y) {
            uint8_t* row = buffer + int64_t(y) * pitch + offsets[ch];
            if (raw) {
                Scatter(image.data() + c.pos, width, 0, width, row, 4, 1);
                c.pos += size_t(width);
            } else if (!PackBitsRow(&c, width, line.data())) {
                return Fail(799, "RLE データがオーバーランしました");
            } else {
                Scatter(line.data(), width, 0, width, row, 4, 1);
            }
        }
    }
    return true;
}

bool LayeredImage::DecodeChannel(uint8_t* buffer, int layer, int channelId, int pixelStep, int columnStep, int byteOffset,
                         int pitch) {
    if (!buffer) return Fail(861, "書き込み先のポインタが不正");
    Header h;
    if (image.size() < 26) return Fail(869, "イメージ情報が取得できない");
    if (!ReadHeader(&h, 869, 905)) return false;
    const uint8_t* d = image.data();
    size_t end = image.size();
    if (!h.countOk || h.recordsPos + 34 > end) return Fail(880, "レイヤ情報が取得できない");
    if (Be16(d + h.recordsPos + 16) != 4) Fail(886, "チャネルの数が不正");
    int count = h.rawCount < 0 ? -int(h.rawCount) : int(h.rawCount);
    if (layer < 0 || layer >= count) return Fail(931, "チャネルのポインタが不正");

    // Walk the records: the channel data blocks follow the last record in record order.
    Cursor rec{d, end, h.recordsPos};
    uint64_t dataBefore = 0;  // bytes of channel data before this layer's blocks
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    uint64_t blockOffset = 0, blockLength = 0;
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (!rec.Has(18)) return Fail(i == 0 ? 880 : 931, i == 0 ? "レイヤ情報が取得できない" : "チャネルのポインタが不正");
        const uint8_t* r = d + rec.pos;
        int nch = Be16(r + 16);
        if (!rec.Has(34 + size_t(nch) * 6)) return Fail(931, "チャネルのポインタが不正");
        uint32_t extra = Be32(r + 18 + nch * 6 + 12);
        uint64_t layerData = 0;
        for (int k = 0; k < nch; ++k) {
            const uint8_t* ch = r + 18 + k * 6;
            uint32_t len = Be32(ch + 2);
            if (i == layer && !found && int16_t(Be16(ch)) == channelId) {
                found = true;
                blockOffset = dataBefore + layerData;
                blockLength = len;
            }
            layerData += len;
        }
        if (i == layer) {
            top = int32_t(Be32(r));
            left = int32_t(Be32(r + 4));
            bottom = int32_t(Be32(r + 8));
            right = int32_t(Be32(r + 12));
        }
        dataBefore += layerData;
        if (!rec.Skip(34 + uint64_t(nch) * 6 + extra)) return Fail(931, "チャネルのポインタが不正");
    }
    if (!found) return Fail(931, "チャネルのポインタが不正");
    Cursor c{d, end, rec.pos};
    if (!c.Skip(blockOffset) || blockLength < 2 || !c.Has(size_t(blockLength)))
        return Fail(931, "チャネルのポインタが不正");
    // The block's own bounds: never read into the next channel's data.
    Cursor b{d, c.pos + size_t(blockLength), c.pos};
    uint16_t compression = Be16(d + b.pos);
    b.pos += 2;
    int64_t lw = int64_t(right) - left, lh = int64_t(bottom) - top;
    if (lw <= 0 || lh <= 0) return true;
    int64_t W = width, H = height;
    if (compression == 0) {
        if (uint64_t(lw) * uint64_t(lh) > blockLength - 2) return Fail(931, "チャネルのポインタが不正");
        for (int64_t r = 0; r < lh; ++r) {
            int64_t y = top + r;
            if (y >= 0 && y < H) Scatter(d + b.pos, lw, left, W, buffer + y * pitch + byteOffset, pixelStep, columnStep);
            b.pos += size_t(lw);
        }
        return true;
    }
    char msg[600];
    std::snprintf(msg, sizeof msg, Sj("RLE データがオーバーランしました\n%s\nレイヤ %d チャネル %d"), path, layer, channelId);
    if (compression == 2 || compression == 3) {
        // One zlib stream of all rows; with 3, each row holds differences from the byte before.
        std::vector<uint8_t> plain;
        if (!Inflate(d + b.pos, b.size - b.pos, uint64_t(lw) * uint64_t(lh), &plain))
            return lumeno::SystemError(kTag, 970, msg, "");
        for (int64_t r = 0; r < lh; ++r) {
            uint8_t* row = plain.data() + r * lw;
            if (compression == 3)
                for (int64_t k = 1; k < lw; ++k) row[k] = uint8_t(row[k] + row[k - 1]);
            int64_t y = top + r;
            if (y >= 0 && y < H) Scatter(row, lw, left, W, buffer + y * pitch + byteOffset, pixelStep, columnStep);
        }
        return true;
    }
    if (!b.Skip(uint64_t(lh) * 2)) return lumeno::SystemError(kTag, 970, msg, "");
    // Rows are read whole (bytes outside the canvas are consumed and dropped); the row buffer is
    // bounded by the data: a PackBits row yields at most 64 bytes per byte read.
    if (uint64_t(lw) > uint64_t(blockLength) * 64) return lumeno::SystemError(kTag, 970, msg, "");
    std::vector<uint8_t> line(static_cast<size_t>(lw));
    for (int64_t r = 0; r < lh; ++r) {
        int64_t y = top + r;
        if (!PackBitsRow(&b, lw, line.data())) return lumeno::SystemError(kTag, 970, msg, "");
        if (y >= 0 && y < H) Scatter(line.data(), lw, left, W, buffer + y * pitch + byteOffset, pixelStep, columnStep);
    }
    return true;
}
