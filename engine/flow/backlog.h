#pragma once
// The backlog: the last 256 messages, each with a snapshot of the scene, variables, flags and sounds
// as the message began, kept as a ring in the state record; the log window that pages through them,
// replays their voices and shows their scenes; and the recall that puts the game back at one of them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/records/log_ring.h"

class Interpreter;

namespace lumeno {
class GameState;
}

namespace lumeno::flow {

// The ring's layout and header live with the record (engine/records/log_ring.h).
using lumeno::kLogEntries;
using lumeno::LogRing;
using lumeno::ReadLogRing;
using lumeno::WriteLogRing;
using lumeno::LogEntry;
using lumeno::EntryOfPage;
using lumeno::FieldText;
namespace logentry = lumeno::logentry;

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
// The speaker page n shows: its own, or, for the rest of a page that went on without one, the
// speaker of the page's start.
std::string PageSpeaker(const GameState& s, const LogRing& r, int page);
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
