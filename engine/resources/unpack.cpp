#include "engine/resources/unpack.h"

#include <cstdio>
#include <cstring>

#include "engine/common/engine.h"
#include "engine/common/gameconfig.h"
#include "engine/resources/archive.h"
#include "engine/resources/game_file.h"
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

PictureSource ReadPictureFile(const std::string& path, const std::string& key, std::vector<uint8_t>* out) {
    Archive* arc = Engine().cgArc;
    GameFileRead r = ReadGameFile(path.c_str(), arc, out);
    if (r.source == GameFileSource::Loose && r.complete) return PictureSource::Disk;
    // A loose file that cannot be read through still leaves the archive's copy.
    if (r.source == GameFileSource::Loose) r = ReadArchiveFile(path.c_str(), arc, out);
    if (r.source == GameFileSource::Archive && r.complete) {
        ScrambleHead(out->data(), out->size(), key);
        return PictureSource::Archive;
    }
    out->clear();
    return PictureSource::None;
}

}  // namespace lumeno
