#pragma once
// The backlog: the last 256 messages, each with a snapshot of the scene, variables, flags and sounds
// as the message began, kept as a ring in the state record; the log window that pages through them,
// replays their voices and shows their scenes; and the recall that puts the game back at one of them.
#include <cstddef>
#include <cstdint>
#include <string>

class Interpreter;

namespace lumeno {
class GameState;
}

namespace lumeno::flow {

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
// The header of a record held to its ranges (write 0..255, count 0..256); `damaged` tells whether a
// value was out of range.
LogRing ReadLogRing(const GameState& s, bool* damaged = nullptr);
void WriteLogRing(GameState& s, const LogRing& r);
// Entry k of the ring (k taken mod 256).
uint8_t* LogEntry(GameState& s, int k);
const uint8_t* LogEntry(const GameState& s, int k);
// The entry that page n shows: n steps back from the write index (page 1 is the newest).
int EntryOfPage(const LogRing& r, int page);
// A name field as text, up to its first zero byte or its end.
std::string FieldText(const uint8_t* entry, size_t offset, size_t size);

// Adds to the ring (voice commands: not complete; click waits and choice lines: complete). The
// entry gets its snapshot from the call that starts it and its text from the call that ends it.
void AddLogEntry(Interpreter& cs, bool choiceLine, const std::string& text, bool complete);
// The line of a choice while it is open, and the line that replaces it after the pick.
std::string OpenChoiceLine();
std::string PickedChoiceLine(const std::string& choice);

// Paging within 1..count: one entry, or a page unit (up to the next finished entry).
// Whether the page went on after its wait (a key wait that kept the page): the next newer entry
// holds its text and more, so the log shows that one in its place.
bool PageGoesOn(const GameState& s, const LogRing& r, int page);
int OlderPage(const GameState& s, int page, bool byUnit);
int NewerPage(const GameState& s, int page, bool byUnit);

// The log window, modal until the player leaves. Empty ring: nothing happens and false. Otherwise
// the game is put back at an entry (the shown page or the newest) and the result is true; a close or
// a return to the title ends it at once, also with true.
bool OpenBacklog(Interpreter& cs);
// Plays the voice of a page again.
void ReplayLogVoice(Interpreter& cs, int page);
// Puts the game back at page n: the ring rolled back, the record restored from the entry, the script
// reloaded at the entry's voice command. False (reported) when the entry names no script there is.
bool RecallPage(Interpreter& cs, int page);

// Engine memory of the backlog.
struct BacklogState {
    bool open = false;          // the log window is up
    bool closeRequest = false;  // the popup menu's close item
    bool justRecalled = false;  // voice commands stay silent until the next wait or choice
    bool entryStarted = false;  // a voice command began the entry being built
};
BacklogState& Backlog();

// Connects the message window's waits and the voice commands to the ring. Called once at start-up.
void InstallBacklogHooks();

}  // namespace lumeno::flow
