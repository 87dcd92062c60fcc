#pragma once
// The backlog ring inside the game state record: the layout of one entry and the ring's header
// (write index, wrapped byte, count), read and written only through these views. Every reader
// takes the header through ReadLogRing, so a damaged header is repaired by one rule everywhere.
#include <cstddef>
#include <cstdint>
#include <string>

namespace lumeno {

class GameState;

constexpr int kLogEntries = 256;

// One ring entry, by offset inside the entry. Names are fixed fields that need not end in a zero
// byte when full.
namespace logentry {
constexpr size_t kReadUnit = 0;        // i32
constexpr size_t kSpeaker = 4;         // 32
constexpr size_t kText = 36;           // 1024
constexpr size_t kVariables = 1060;    // 26 x i32
constexpr size_t kFlags = 1164;        // 2048
constexpr size_t kLayerNames = 3212;   // 8 x 32
constexpr size_t kLayerFields = 3468;  // the record's layer fields from x to rain_colour, same order
constexpr size_t kLayerFieldBytes = 448;
constexpr size_t kPanTarget = 3916;   // i16
constexpr size_t kScriptName = 3918;  // 64
constexpr size_t kMusic = 3950;       // 32
constexpr size_t kSe1 = 3982, kSe1Loop = 4014;
constexpr size_t kSe3 = 4018, kSe3Loop = 4050;
constexpr size_t kSe4 = 4054, kSe4Loop = 4086;
constexpr size_t kVoice = 4090;          // 64
constexpr size_t kWindowPicture = 4154;  // 64
constexpr size_t kWindowX = 4226, kWindowY = 4230;
constexpr size_t kComplete = 4234;
constexpr size_t kNameSize = 32;
constexpr size_t kTextSize = 1024;
}  // namespace logentry

// The ring's header: write index (the entry being built), wrapped byte, count of finished entries.
struct LogRing {
    int write = 0;
    bool wrapped = false;
    int count = 0;
};
// The header of a record held to its ranges: write 0..255 and count 0..256, each clamped, wrapped
// any non-zero byte; `damaged` tells whether a value was out of range.
LogRing ReadLogRing(const GameState& s, bool* damaged = nullptr);
void WriteLogRing(GameState& s, const LogRing& r);
// Entry k of the ring (k taken mod 256).
uint8_t* LogEntry(GameState& s, int k);
const uint8_t* LogEntry(const GameState& s, int k);
// The entry that page n shows: n steps back from the write index (page 1 is the newest).
int EntryOfPage(const LogRing& r, int page);
// A name field as text, up to its first zero byte or its end.
std::string FieldText(const uint8_t* entry, size_t offset, size_t size);

}  // namespace lumeno
