#include "engine/resources/unpack.h"

#include <cstdio>
#include <cstring>

#include "engine/common/engine.h"
#include "engine/common/gameconfig.h"
#include "engine/resources/archive.h"
#include "engine/resources/game_file.h"
#include "engine/resources/layered_image.h"
#include "platform/files.h"

namespace lumeno {

size_t Unpack(uint8_t* dst, size_t dstSize, const uint8_t* src, size_t srcLen) {
    uint8_t ring[4096] = {};
    unsigned pos = 4078;
    size_t in = 0, out = 0;
    while (in < srcLen && out < dstSize) {
        unsigned flags = src[in++];
        for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
            if (out >= dstSize || in >= srcLen) return out;
            if (flags & 1) {
                uint8_t c = src[in++];
                dst[out++] = c;
                ring[pos] = c;
                pos = (pos + 1) & 4095;
            } else {
                if (in + 1 >= srcLen) return out;  // a half pair ends the stream
                unsigned b1 = src[in], b2 = src[in + 1];
                in += 2;
                unsigned offset = b1 | ((b2 & 0xF0) << 4);
                unsigned length = (b2 & 0x0F) + 3;
                for (unsigned k = 0; k < length; ++k) {
                    if (out >= dstSize) return out;
                    uint8_t c = ring[(offset + k) & 4095];
                    dst[out++] = c;
                    ring[pos] = c;
                    pos = (pos + 1) & 4095;
                }
            }
        }
    }
    return out;
}

bool UnpackPacked(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    out->clear();
    if (size < 4) return false;
    uint64_t declared = uint64_t(data[0]) | uint64_t(data[1]) << 8 | uint64_t(data[2]) << 16 | uint64_t(data[3]) << 24;
    uint64_t reachable = (uint64_t(size - 4) / 2 + 1) * 18;
    if (declared > reachable) declared = reachable;
    out->assign(size_t(declared), 0);
    Unpack(out->data(), out->size(), data + 4, size - 4);
    return true;
}

void ScrambleHead(uint8_t* data, size_t size, const std::string& key) {
    if (key.empty()) return;
    for (size_t k = 0; k < 32 && k < size; ++k) data[k] ^= uint8_t(key[k % key.size()]);
}

namespace {
std::string g_psdKey, g_bmpKey;  // set by SetPictureHeadKeys; empty = the game configuration's
thread_local std::string g_headKeyInUse;  // the key of the picture ReadPictureFile is reading

std::string ConfigKey(const char* name, const char* fallback) {
    std::string def = fallback;
    std::vector<uint8_t> v = GameCfg().GetBytes(name, std::span<const uint8_t>(
                                                          reinterpret_cast<const uint8_t*>(def.data()), def.size()));
    return std::string(v.begin(), v.end());
}
}  // namespace

const char* DefaultPsdHeadKey() { return "LumenoLayeredPicture"; }
const char* DefaultBmpHeadKey() { return "LumenoBitmapPicture"; }
// "PsdHeadKey" and "BmpHeadKey" of game.cfg, else the built-in keys.
const std::string& PsdHeadKey() {
    static thread_local std::string key;
    key = g_psdKey.empty() ? ConfigKey("PsdHeadKey", DefaultPsdHeadKey()) : g_psdKey;
    return key;
}
const std::string& BmpHeadKey() {
    static thread_local std::string key;
    key = g_bmpKey.empty() ? ConfigKey("BmpHeadKey", DefaultBmpHeadKey()) : g_bmpKey;
    return key;
}
void SetPictureHeadKeys(const std::string& psdKey, const std::string& bmpKey) {
    g_psdKey = psdKey;
    g_bmpKey = bmpKey;
}

namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Le32(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// 1: the head of a layered picture or a bitmap of at most kMaxSide a side (or too short to tell);
// 0: neither kind; -1: a picture larger than any the engine shows.
int PlainHead(const uint8_t* h, size_t n) {
    auto side = [](int64_t v) { return v >= 1 && v <= LayeredImage::kMaxSide; };
    if (n >= 4 && std::memcmp(h, "8BPS", 4) == 0) return n < 22 || (side(Be32(h + 14)) && side(Be32(h + 18))) ? 1 : -1;
    if (n >= 2 && h[0] == 'B' && h[1] == 'M') {
        if (n < 26) return 1;
        const int64_t height = int32_t(Le32(h + 22));
        return side(int32_t(Le32(h + 18))) && side(height < 0 ? -height : height) ? 1 : -1;
    }
    return n < 4 ? 1 : 0;
}

// The most a packed picture may unpack to: the largest picture's four channels twice (a layer and
// the whole image), with room for its headers.
constexpr uint64_t kMaxUnpacked = uint64_t(LayeredImage::kMaxSide) * LayeredImage::kMaxSide * 4 * 2 + (16u << 20);

// A picture file is looked at before it is read: a plain head or, for a packed one, its declared size
// and the head its first bytes unpack to. A file that cannot be a picture of at most 8192 a side is
// refused before any of it is read past the head or unpacked.
bool PictureHeadCheck(GameFileSource from, const uint8_t* head, size_t n, uint32_t) {
    uint8_t h[64];
    std::memcpy(h, head, n);
    if (from == GameFileSource::Archive) ScrambleHead(h, n, g_headKeyInUse);
    if (int plain = PlainHead(h, n); plain != 0) return plain > 0;
    if (Le32(h) > kMaxUnpacked) return false;
    uint8_t unpacked[32];
    const size_t got = Unpack(unpacked, sizeof unpacked, h + 4, n - 4);
    return got < sizeof unpacked || PlainHead(unpacked, got) > 0;
}

}  // namespace

PictureSource ReadPictureFile(const std::string& path, const std::string& key, std::vector<uint8_t>* out) {
    Archive* arc = Engine().cgArc;
    g_headKeyInUse = key;
    GameFileRead r = ReadGameFile(path.c_str(), arc, out, UINT32_MAX, PictureHeadCheck);
    if (r.source == GameFileSource::Loose && r.complete) return PictureSource::Disk;
    // A loose file that cannot be read through still leaves the archive's copy.
    if (r.source == GameFileSource::Loose) r = ReadArchiveFile(path.c_str(), arc, out, UINT32_MAX, PictureHeadCheck);
    if (r.source == GameFileSource::Archive && r.complete) {
        ScrambleHead(out->data(), out->size(), key);
        return PictureSource::Archive;
    }
    out->clear();
    return PictureSource::None;
}

}  // namespace lumeno
