#include "engine/records/state_record.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/records/file_io.h"
#include "platform/encoding.h"
#include "platform/file.h"
#include "platform/files.h"

namespace lumeno {

GameState::GameState() : bytes_(std::make_unique_for_overwrite<uint8_t[]>(state::kSize)) { Create(); }

void GameState::Create() {
    std::memset(bytes_.get(), 0, state::kSize);
    PutI32(state::kVersionField, platform::Utf8Game() ? state::kVersionUtf8 : state::kVersion);
    SetScriptName("_Open");
    for (int i = 0; i < state::kLayerCount; ++i) {
        PutF32(state::kLayerZoomX + 4 * i, 1.0f);
        PutF32(state::kLayerZoomY + 4 * i, 1.0f);
        PutU8(state::kLayerLoopInterval + i, 1);
        PutF32(state::kLayerOrbitAngle + 4 * i, 90.0f);
    }
}

// Every save, load and save-screen page sums a megabyte: add eight bytes at a time in 16-bit lanes.
uint32_t GameState::ComputeChecksum() const {
    const uint8_t* p = bytes_.get() + 4;
    size_t n = state::kSize - 4;
    uint32_t sum = 0;
    while (n >= 8) {
        uint64_t lanes = 0;
        size_t block = n / 8 < 128 ? n / 8 : 128;  // 128 x 2 x 255 still fits a 16-bit lane
        for (size_t k = 0; k < block; ++k, p += 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            lanes += (w & 0x00FF00FF00FF00FFull) + ((w >> 8) & 0x00FF00FF00FF00FFull);
        }
        n -= block * 8;
        for (int k = 0; k < 4; ++k) sum += static_cast<uint32_t>((lanes >> (16 * k)) & 0xFFFF);
    }
    while (n--) sum += *p++;
    return sum;
}

int16_t GameState::GetI16(size_t off) const {
    return static_cast<int16_t>(bytes_[off] | (bytes_[off + 1] << 8));
}

void GameState::PutI16(size_t off, int16_t v) {
    uint16_t u = static_cast<uint16_t>(v);
    bytes_[off] = static_cast<uint8_t>(u);
    bytes_[off + 1] = static_cast<uint8_t>(u >> 8);
}

float GameState::GetF32(size_t off) const {
    uint32_t u = GetU32(off);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

void GameState::PutF32(size_t off, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutU32(off, u);
}

void GameState::PutText(size_t off, size_t capacity, const char* text) {
    size_t n = text ? strnlen(text, capacity - 1) : 0;
    // a UTF-8 text is cut on a character boundary (a Shift-JIS game's fields keep their bytes)
    if (n && platform::Utf8Game()) n = platform::CutOnChar(std::string_view(text, strnlen(text, capacity)), capacity - 1);
    std::memcpy(bytes_.get() + off, text, n);
    std::memset(bytes_.get() + off + n, 0, capacity - n);
}

bool GameState::WriteFile(const std::string& windowsPath) {
    // a record made before the game's encoding was known still says what its texts are
    if (platform::Utf8Game()) PutI32(state::kVersionField, state::kVersionUtf8);
    UpdateChecksum();
    return records::WriteFileReplacing(windowsPath, bytes_.get(), state::kSize);
}

long GameState::ReadFileOver(const std::string& windowsPath) {
    platform::File f;
    if (!f.Open(platform::MapPath(windowsPath), platform::FileMode::Read)) return -1;
    return static_cast<long>(f.Read(bytes_.get(), state::kSize));
}

GameState::ReadResult GameState::ReadChecked(const std::string& windowsPath) {
    Create();
    const long n = ReadFileOver(windowsPath);
    if (n < 0) {
        Create();
        return ReadResult::Missing;
    }
    // A cut file is damaged even when its missing tail happens to match the defaults' sum.
    if (size_t(n) != state::kSize || ComputeChecksum() != GetU32(state::kChecksum)) {
        Create();
        return ReadResult::Damaged;
    }
    const int32_t version = GetI32(state::kVersionField);
    if ((version == state::kVersionUtf8) != platform::Utf8Game()) {
        Create();
        return ReadResult::OtherEncoding;
    }
    if (version < state::kVersion) {
        Create();
        return ReadResult::OldVersion;
    }
    return ReadResult::Ok;
}

std::string SaveFileName(int slot) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Save%03d.dat", slot);
    return buf;
}

}  // namespace lumeno
