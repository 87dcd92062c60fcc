#pragma once
// The game state record: one fixed block that holds everything needed to resume a game. A save file
// is this block byte for byte, so the layout below is a file format and never changes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/common/engine_flags.h"

namespace lumeno {

namespace state {
constexpr size_t kSize = 1088475;
constexpr int kVersion = 1000;
// The version a UTF-8 game writes: its texts are never read as Shift-JIS, nor a Shift-JIS game's
// record as UTF-8 (a Shift-JIS game's records keep 1000, byte for byte as before).
constexpr int kVersionUtf8 = 1000 + 0x10000;

constexpr size_t kChecksum = 0;
constexpr size_t kVersionField = 4;
constexpr size_t kScriptName = 8;  // 64 bytes
constexpr size_t kVariables = 72;  // 26 x i32
constexpr size_t kFlags = 176;     // 2048 x u8
constexpr int kFlagCount = 2048;
constexpr size_t kLocalFlags = 176;     // F0..F1023
constexpr size_t kGlobalFlags = 1200;   // F1024..F2020
constexpr size_t kEngineFlags = 2197;   // F2021..F2047

// Layer records of the eight positions.
constexpr size_t kLayerImage = 2224;  // 8 x 64
constexpr size_t kLayerX = 2736;
constexpr size_t kLayerY = 2768;
constexpr size_t kLayerBrightness = 2800;
constexpr size_t kLayerAlpha = 2808;
constexpr size_t kLayerScrollMode = 2816;
constexpr size_t kLayerVelocityX = 2824;
constexpr size_t kLayerVelocityY = 2856;
constexpr size_t kLayerAngle = 2888;
constexpr size_t kLayerZoomX = 2904;
constexpr size_t kLayerZoomY = 2936;
constexpr size_t kLayerZoomMode = 2968;
constexpr size_t kLayerRotationCentreMode = 2976;
constexpr size_t kLayerLoopMode = 2984;
constexpr size_t kLayerLoopInterval = 2992;
constexpr size_t kLayerOrbitStep = 3000;
constexpr size_t kLayerOrbitTilt = 3032;
constexpr size_t kLayerOrbitRadiusX = 3048;
constexpr size_t kLayerOrbitRadiusY = 3064;
constexpr size_t kLayerOrbitAngle = 3080;
constexpr size_t kLayerRainDrops = 3112;
constexpr size_t kLayerRainAngle = 3128;
constexpr size_t kLayerRainSpeed = 3144;
constexpr size_t kLayerRainColour = 3152;
constexpr int kLayerCount = 8;

constexpr size_t kPanTarget = 3184;
constexpr size_t kMusicName = 3186;
constexpr size_t kSe1Name = 3250;
constexpr size_t kSe1Loop = 3314;
constexpr size_t kSe3Name = 3318;
constexpr size_t kSe3Loop = 3382;
constexpr size_t kSe4Name = 3386;
constexpr size_t kSe4Loop = 3450;
constexpr size_t kVoiceName = 3454;
constexpr size_t kReadUnit = 3518;
constexpr size_t kWindowPicture = 3522;
constexpr size_t kWindowGeometry = 3586;  // 10 x i32
constexpr size_t kSelBackName = 3626;
constexpr size_t kSelParams = 3690;       // 12 x i32
constexpr size_t kComment = 3738;         // 256
constexpr size_t kBacklogWriteIndex = 3994;
constexpr size_t kBacklogWrapped = 3998;
constexpr size_t kBacklogCount = 3999;
constexpr size_t kBacklog = 4003;
constexpr size_t kBacklogEntrySize = 4235;
constexpr int kBacklogEntries = 256;
constexpr size_t kWindowDef0 = 1088163;
constexpr size_t kWindowDef2 = 1088267;
constexpr size_t kWindowDef3 = 1088371;

// Engine bytes inside the flag area.
constexpr size_t kNovelBoardLevel = 2197;
constexpr size_t kNovelMode = 2198;
constexpr size_t kReadSuspend = 2199;
constexpr size_t kEffectState = 2219;
constexpr size_t kMojiSize = 2220;
constexpr size_t kWindowOff = 2222;

constexpr int kFlagDefSpLeft = 2024;  // five little-endian i16: left, center, right, left3, right3
}  // namespace state

// The record itself: a heap block of state::kSize bytes with typed little-endian accessors.
class GameState {
public:
    GameState();
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    // All bytes 0, version 1000, script name "_Open", zoom 1.0, loop interval 1, orbit angle 90.
    void Create();

    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    static constexpr size_t size() { return state::kSize; }

    // Sum of the bytes from offset 4 to the end, as stored at offset 0.
    uint32_t ComputeChecksum() const;
    void UpdateChecksum() { PutU32(state::kChecksum, ComputeChecksum()); }

    int32_t Var(int index) const { return GetI32(state::kVariables + 4 * index); }
    void SetVar(int index, int32_t v) { PutI32(state::kVariables + 4 * index, v); }
    // Variable by its letter 'A'..'Z'.
    int32_t VarOf(char letter) const { return Var(letter - 'A'); }
    void SetVarOf(char letter, int32_t v) { SetVar(letter - 'A', v); }

    uint8_t Flag(int n) const { return bytes_[state::kFlags + n]; }
    void SetFlag(int n, uint8_t v) { bytes_[state::kFlags + n] = v; }
    uint8_t* Flags() { return bytes_.get() + state::kFlags; }

    // The running script's name (zero-terminated, at most 63 bytes kept).
    const char* ScriptName() const { return reinterpret_cast<const char*>(bytes_.get() + state::kScriptName); }
    void SetScriptName(const char* name) { PutText(state::kScriptName, 64, name); }

    uint8_t U8(size_t off) const { return bytes_[off]; }
    void PutU8(size_t off, uint8_t v) { bytes_[off] = v; }
    int16_t GetI16(size_t off) const;
    void PutI16(size_t off, int16_t v);
    // Little-endian in the file; the hosts we build for are little-endian too.
    int32_t GetI32(size_t off) const {
        uint32_t u;
        std::memcpy(&u, bytes_.get() + off, 4);
        return static_cast<int32_t>(FromLe(u));
    }
    void PutI32(size_t off, int32_t v) {
        uint32_t u = FromLe(static_cast<uint32_t>(v));
        std::memcpy(bytes_.get() + off, &u, 4);
    }
    uint32_t GetU32(size_t off) const { return static_cast<uint32_t>(GetI32(off)); }
    void PutU32(size_t off, uint32_t v) { PutI32(off, static_cast<int32_t>(v)); }
    float GetF32(size_t off) const;
    void PutF32(size_t off, float v);
    // Copies text into a fixed field, cut to capacity - 1 bytes and zero-filled after it.
    void PutText(size_t off, size_t capacity, const char* text);

    // Writes the record (with its checksum recomputed) as a save file; through a temporary file
    // renamed over the old one so an interrupted write never destroys the previous save.
    bool WriteFile(const std::string& windowsPath);
    // Reads up to size() bytes of a file over the record (no checks); returns the bytes read, or -1
    // when the file cannot be opened.
    long ReadFileOver(const std::string& windowsPath);

    enum class ReadResult { Ok, Missing, Damaged, OldVersion, OtherEncoding };
    // Reads a save file into this record with the load checks: the file must open, its byte sum
    // must match the stored checksum and its version must be at least 1000. A short file is damaged.
    // On failure the record is re-created.
    ReadResult ReadChecked(const std::string& windowsPath);

    // After a click wait: forgets the names of effect channels 1 and 3 when they do not loop, so a
    // loaded game does not replay a finished one-shot effect.
    void ForgetOneShotEffects() {
        if (GetI32(state::kSe1Loop) == 0) PutText(state::kSe1Name, 64, "");
        if (GetI32(state::kSe3Loop) == 0) PutText(state::kSe3Name, 64, "");
    }

private:
    static uint32_t FromLe(uint32_t u) {
        if constexpr (std::endian::native == std::endian::little) return u;
        else return __builtin_bswap32(u);
    }
    std::unique_ptr<uint8_t[]> bytes_;
};

// "Save%03d.dat"
std::string SaveFileName(int slot);

}  // namespace lumeno
