#pragma once
// The sound back ends' error boxes. SoundError: "DirectSound Error", text "DSOUND (%d)\n%s : 0x%08X";
// MultimediaError: "MMSystem Error", text "MMSystem (%d)\n%s : 0x%08X". Both show OK only and return
// false so that callers can write `return SoundError(...)`.
#include <cstdint>
#include <functional>
#include <string>

namespace lumeno::audio {

// Codes of our sound layer. They keep the numbers the error boxes have always shown, so that a
// player's report names a failure the way players and authors know it.
constexpr uint32_t kErrInternal = 1;  // no memory, wrong chunk, short read, wrong format
constexpr uint32_t DSERR_ALLOCATED = 0x8878000A;
constexpr uint32_t DSERR_CONTROLUNAVAIL = 0x8878001E;
constexpr uint32_t DSERR_INVALIDPARAM = 0x80070057;
constexpr uint32_t DSERR_INVALIDCALL = 0x88780032;
constexpr uint32_t DSERR_GENERIC = 0x80004005;
constexpr uint32_t DSERR_PRIOLEVELNEEDED = 0x88780046;
constexpr uint32_t DSERR_OUTOFMEMORY = 0x8007000E;
constexpr uint32_t DSERR_BADFORMAT = 0x88780064;
constexpr uint32_t DSERR_UNSUPPORTED = 0x80004001;
constexpr uint32_t DSERR_NODRIVER = 0x88780078;
constexpr uint32_t DSERR_ALREADYINITIALIZED = 0x88780082;
constexpr uint32_t DSERR_NOAGGREGATION = 0x80040110;
constexpr uint32_t DSERR_BUFFERLOST = 0x88780096;
constexpr uint32_t DSERR_OTHERAPPHASPRIO = 0x887800A0;
constexpr uint32_t DSERR_UNINITIALIZED = 0x887800AA;
constexpr uint32_t DSERR_NOINTERFACE = 0x80004002;
constexpr uint32_t DSERR_ACCESSDENIED = 0x80070005;

constexpr uint32_t MMIOERR_OUTOFMEMORY = 258;
constexpr uint32_t MMIOERR_CANNOTOPEN = 259;
constexpr uint32_t MMIOERR_CANNOTREAD = 261;
constexpr uint32_t MMIOERR_CANNOTSEEK = 263;
constexpr uint32_t MMIOERR_CHUNKNOTFOUND = 265;
constexpr uint32_t ACMERR_NOTPOSSIBLE = 512;
constexpr uint32_t ACMERR_UNPREPARED = 514;

// Name shown for a code (ASCII, or "未定義のエラー" in CP932).
std::string SoundErrorName(uint32_t code);
std::string MultimediaErrorName(uint32_t code);

bool SoundError(int number, uint32_t code);
bool MultimediaError(int number, uint32_t code);

// What the last box said (0 = none since the reset); tests and tools read it.
struct LastAudioError {
    int number = 0;
    uint32_t code = 0;
    std::string caption;
    std::string text;
};
const LastAudioError& LastError();
void ResetLastError();

// When set, errors go to the sink instead of a message box (tools, fuzzing).
using AudioErrorSink = std::function<void(const LastAudioError&)>;
void SetAudioErrorSink(AudioErrorSink sink);

}  // namespace lumeno::audio
