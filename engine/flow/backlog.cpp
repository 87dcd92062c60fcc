// The backlog ring in the state record: adding entries, paging, and the recall that puts the game back
// at an entry. The log window itself is in backlog_window.cpp.
#include "engine/flow/backlog.h"
#include "engine/flow/backlog_parts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/audio/sound_device.h"
#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/records/read_record.h"
#include "engine/records/state_record.h"
#include "engine/render/display_device.h"
#include "engine/render/glyph.h"
#include "engine/render/pixels.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/resources/system_error.h"
#include "engine/scene/layer_state.h"
#include "engine/script/interpreter.h"
#include "engine/sound/sound_commands.h"
#include "engine/text/message.h"
#include "platform/encoding.h"

namespace lumeno::flow {

namespace le = logentry;
using platform::Sj;

BacklogState& Backlog() {
    static BacklogState b;
    return b;
}

// A damaged save can hold anything in the ring's header; the first time a bad header is seen it is
// reported, and the clipped values are what the game goes on with.
LogRing logparts::CheckedRing(GameState& s) {
    bool damaged = false;
    LogRing r = ReadLogRing(s, &damaged);
    if (damaged) {
        char detail[96];
        std::snprintf(detail, sizeof detail, "backlog %d/%d/%d", s.GetI32(state::kBacklogWriteIndex),
                      int(s.U8(state::kBacklogWrapped)), s.GetI32(state::kBacklogCount));
        SystemError("SCRIPT", 1810, Msg("セーブデータが壊れています"), detail);
        WriteLogRing(s, r);
    }
    return r;
}

namespace {

using logparts::CheckedRing;

// Text into a fixed field: cut to size - 1 bytes on a character boundary, zero-filled after it.
void PutField(uint8_t* entry, size_t offset, size_t size, const std::string& text) {
    size_t n = 0;
    while (n < text.size() && text[n] != 0) {
        size_t step = platform::CharBytes(std::string_view(text).substr(n));
        if (n + step > size - 1) break;
        n += step;
    }
    std::memcpy(entry + offset, text.data(), n);
    std::memset(entry + offset + n, 0, size - n);
}

// The speaker as the log shows it: a name that is only a placeholder becomes the hero's name.
std::string SpeakerForLog() {
    const auto& m = Message();
    if (m.speakerName == Sj("●名●")) return m.givenName;
    if (m.speakerName == Sj("▲氏▲")) return m.familyName;
    return m.speakerName;
}

// Scene, variables, flags and the read unit as the message begins.
void TakeSnapshot(const GameState& s, uint8_t* e) {
    const uint8_t* d = s.data();
    std::memcpy(e + le::kReadUnit, d + state::kReadUnit, 4);
    std::memcpy(e + le::kVariables, d + state::kVariables, 104);
    std::memcpy(e + le::kFlags, d + state::kFlags, state::kFlagCount);
    for (int i = 0; i < state::kLayerCount; ++i)
        std::memcpy(e + le::kLayerNames + le::kNameSize * size_t(i), d + state::kLayerImage + 64 * size_t(i),
                    le::kNameSize);
    std::memcpy(e + le::kLayerFields, d + state::kLayerX, le::kLayerFieldBytes);
}

void TakeSounds(const GameState& s, uint8_t* e) {
    const uint8_t* d = s.data();
    std::memcpy(e + le::kScriptName, d + state::kScriptName, 64);
    std::memcpy(e + le::kMusic, d + state::kMusicName, le::kNameSize);
    std::memcpy(e + le::kSe1, d + state::kSe1Name, le::kNameSize);
    std::memcpy(e + le::kSe1Loop, d + state::kSe1Loop, 4);
    std::memcpy(e + le::kSe3, d + state::kSe3Name, le::kNameSize);
    std::memcpy(e + le::kSe3Loop, d + state::kSe3Loop, 4);
    std::memcpy(e + le::kSe4, d + state::kSe4Name, le::kNameSize);
    std::memcpy(e + le::kSe4Loop, d + state::kSe4Loop, 4);
}

bool IsComplete(const GameState& s, const LogRing& r, int page) {
    return LogEntry(s, EntryOfPage(r, page))[le::kComplete] != 0;
}

}  // namespace

std::string OpenChoiceLine() { return Sj("\n選択肢【未選択】\n\n"); }

std::string PickedChoiceLine(const std::string& choice) { return Sj("\n選択肢【") + choice + Sj("】\n\n"); }

void AddLogEntry(Interpreter& cs, bool choiceLine, const std::string& text, bool complete) {
    if (!cs.state) return;
    GameState& s = *cs.state;
    auto& b = Backlog();
    LogRing r = CheckedRing(s);
    // The pick takes the place of the open choice's line. Only that line is replaced: the message
    // before the choice stays in the log.
    if (choiceLine && !text.empty() && r.count > 0 &&
        FieldText(LogEntry(s, EntryOfPage(r, 1)), le::kText, le::kTextSize) == OpenChoiceLine()) {
        r.count -= 1;
        if (r.count <= kLogEntries - 1) r.wrapped = false;
        r.write = (r.write + kLogEntries - 1) % kLogEntries;
        b.entryStarted = true;
    }
    uint8_t* e = LogEntry(s, r.write);
    std::memcpy(e + le::kVoice, s.data() + state::kVoiceName, 64);
    // An entry that no voice command began would keep what the slot held 256 messages ago (or
    // nothing at all): it takes its snapshot at the wait that ends it.
    const bool snapshot = !complete || !b.entryStarted || e[le::kScriptName] == 0;
    if (snapshot) TakeSounds(s, e);
    if (choiceLine) {
        PutField(e, le::kText, le::kTextSize, text);
        PutField(e, le::kSpeaker, le::kNameSize, "");
    } else {
        PutField(e, le::kSpeaker, le::kNameSize, SpeakerForLog());
        PutField(e, le::kText, le::kTextSize, !text.empty() ? text : ReplacePlaceholders(Message().page));
    }
    if (snapshot) TakeSnapshot(s, e);
    if (!complete) {
        b.entryStarted = true;
        WriteLogRing(s, r);
        return;
    }
    std::memcpy(e + le::kWindowPicture, s.data() + state::kWindowPicture, 64);
    std::memcpy(e + le::kWindowX, s.data() + state::kWindowGeometry, 8);
    e[le::kComplete] = 1;
    std::memcpy(e + le::kPanTarget, s.data() + state::kPanTarget, 2);
    if (++r.write > kLogEntries - 1) r.wrapped = true;
    r.write %= kLogEntries;
    if (r.count <= kLogEntries - 1) ++r.count;
    WriteLogRing(s, r);
    b.entryStarted = false;
    b.justRecalled = false;
}

bool PageGoesOn(const GameState& s, const LogRing& r, int page) {
    if (page <= 1 || page > r.count) return false;
    const uint8_t* older = LogEntry(s, EntryOfPage(r, page));
    const uint8_t* newer = LogEntry(s, EntryOfPage(r, page - 1));
    const std::string text = FieldText(older, le::kText, le::kTextSize);
    const std::string next = FieldText(newer, le::kText, le::kTextSize);
    // A voice word before the rest of the page clears the speaker, so the rest may carry no name.
    const std::string nextSpeaker = FieldText(newer, le::kSpeaker, le::kNameSize);
    return !text.empty() && next.size() > text.size() && next.compare(0, text.size(), text) == 0 &&
           (nextSpeaker.empty() || FieldText(older, le::kSpeaker, le::kNameSize) == nextSpeaker);
}

std::string PageSpeaker(const GameState& s, const LogRing& r, int page) {
    std::string name = FieldText(LogEntry(s, EntryOfPage(r, page)), le::kSpeaker, le::kNameSize);
    if (name.empty() && PageGoesOn(s, r, page + 1))
        name = FieldText(LogEntry(s, EntryOfPage(r, page + 1)), le::kSpeaker, le::kNameSize);
    return name;
}

namespace {

int OlderStep(const GameState& s, const LogRing& r, int p, bool byUnit) {
    if (!byUnit) return std::min(p + 1, r.count);
    while (p < r.count) {
        ++p;
        if (IsComplete(s, r, p)) break;
    }
    return p;
}

int NewerStep(const GameState& s, const LogRing& r, int p, bool byUnit) {
    if (!byUnit) return std::max(p - 1, 1);
    while (p > 1) {
        --p;
        if (IsComplete(s, r, p)) break;
    }
    return p;
}

}  // namespace

int OlderPage(const GameState& s, int page, bool byUnit) {
    const LogRing r = ReadLogRing(s);
    if (r.count <= 0) return 1;
    const int from = std::clamp(page, 1, r.count);
    // pages that went on are passed over; with nothing older left to show, the page stays
    for (int p = from;;) {
        const int q = OlderStep(s, r, p, byUnit);
        if (q == p) return from;
        if (!PageGoesOn(s, r, q)) return q;
        p = q;
    }
}

int NewerPage(const GameState& s, int page, bool byUnit) {
    const LogRing r = ReadLogRing(s);
    if (r.count <= 0) return 1;
    // page 1 never goes on, so this ends there at the latest
    for (int p = std::clamp(page, 1, r.count);;) {
        const int q = NewerStep(s, r, p, byUnit);
        if (q == p || !PageGoesOn(s, r, q)) return q;
        p = q;
    }
}

void ReplayLogVoice(Interpreter& cs, int page) {
    if (!cs.state) return;
    const LogRing r = ReadLogRing(*cs.state);
    const std::string voice = FieldText(LogEntry(*cs.state, EntryOfPage(r, page)), le::kVoice, 64);
    sound::PlayVoice(cs, voice.c_str(), true);
}

// ----- recall ---------------------------------------------------------------------------------------

namespace {


int LineOfPosition(const Interpreter& cs, int32_t pos) {
    const uint8_t* t = cs.text();
    int line = 1;
    for (int32_t i = 0; t && i < pos && i < cs.size; ++i)
        if (t[i] == '\n') ++line;
    return line;
}

}  // namespace

// The recall: the page shown with its scene and sounds (in the log window when it is open), then the
// ring, the record, the message window and the script.
bool RecallPage(Interpreter& cs, int page) {
    if (!cs.state) return false;
    GameState& s = *cs.state;
    LogRing r = CheckedRing(s);
    if (r.count <= 0) return false;
    page = std::clamp(page, 1, r.count);
    const int k = EntryOfPage(r, page);
    const uint8_t* e = LogEntry(s, k);
    const std::string script = FieldText(e, le::kScriptName, 64);
    char path[96];
    std::snprintf(path, sizeof path, "scr\\%s.scr", script.c_str());
    if (!Interpreter::IsGameScriptName(script) || !cs.FileExists(path, true)) {
        // A damaged entry: the game stays where it was.
        SystemError("SCRIPT", 1811, Msg("セーブデータが壊れています"), path);
        return false;
    }

    // The page with its scene and sounds, and no voice until the next wait.
    Backlog().justRecalled = true;
    if (Backlog().open) {
        logparts::ShowLogPage(cs, page, true);
    } else {
        logparts::RestoreScene(cs, e, true);
        logparts::RestoreSounds(cs, e);
    }

    // The ring: the entry shown becomes the one being built again.
    r.wrapped = false;
    r.write = k;
    r.count -= page;
    WriteLogRing(s, r);
    Backlog().entryStarted = false;

    // The record as it was when that message began. Global flags are progress across games (the
    // gallery's seen marks among them) and stay as they are, as they do when a game is loaded.
    uint8_t* d = s.data();
    std::memcpy(d + state::kVoiceName, e + le::kVoice, 64);
    d[state::kVoiceName + 63] = 0;
    s.PutText(state::kMusicName, 64, FieldText(e, le::kMusic, le::kNameSize).c_str());
    s.PutText(state::kSe1Name, 64, FieldText(e, le::kSe1, le::kNameSize).c_str());
    std::memcpy(d + state::kVariables, e + le::kVariables, 104);
    std::memcpy(d + state::kLocalFlags, e + le::kFlags, state::kGlobalFlags - state::kLocalFlags);
    std::memcpy(d + state::kEngineFlags, e + le::kFlags + (state::kEngineFlags - state::kFlags),
                state::kLayerImage - state::kEngineFlags);
    for (int i = 0; i < state::kLayerCount; ++i)
        s.PutText(state::kLayerImage + 64 * size_t(i), 64,
                  FieldText(e, le::kLayerNames + le::kNameSize * size_t(i), le::kNameSize).c_str());
    std::memcpy(d + state::kLayerX, e + le::kLayerFields, le::kLayerFieldBytes);
    std::memcpy(d + state::kPanTarget, e + le::kPanTarget, 2);
    if (DisplayDevice* dib = Engine().display) {
        const int pan = s.GetI16(state::kPanTarget);
        dib->SetPan(pan);
        dib->SetPanTarget(pan);
        dib->SetPanStep(0);
    }

    // The window the message was shown in.
    int32_t wx = 0;
    std::memcpy(&wx, e + le::kWindowX, 4);
    ActivateWindow(cs, wx == DefinedWindow(0, 0) ? 0 : 3);

    // The script, at the voice command of that message.
    const int32_t unit = [&] {
        int32_t u = 0;
        std::memcpy(&u, e + le::kReadUnit, 4);
        return u;
    }();
    s.SetScriptName(script.c_str());
    if (!cs.Load(path, &s, cs.TrackedScript)) return false;
    int32_t pos = ReadList().unitPosition(cs.ReadScriptName, unit);
    if (pos < 1 || pos >= cs.size) pos = 1;
    cs.pos = pos;
    cs.line = LineOfPosition(cs, pos);

    // The message window: the page as it stood before that message.
    if (r.count == 0)
        if (Sprite* icon = SpriteAt(slot::kIconLog)) icon->Clear();
    text::RebuildMessageFont(s.Flag(state::kFlagMessageSize));
    const bool newPage = e[le::kComplete] != 0;
    RedrawMessageText(cs, newPage ? "" : FieldText(LogEntry(s, k - 1), le::kText, le::kTextSize), newPage);
    return true;
}

void InstallBacklogHooks() {
    // The click wait (text) sits below the backlog: it adds the finished page through this hook.
    MsgHooks().addToBacklog = [](Interpreter& cs) { AddLogEntry(cs, false, "", true); };
    // The voice commands (sound) sit below the backlog: a voice begins the entry of its message.
    sound::Hooks().backlogVoice = [](const char*) {
        if (Interpreter* cs = Engine().script) AddLogEntry(*cs, false, "", false);
    };
    // The voice commands stay silent while the scene has just been put back from the backlog.
    sound::Hooks().restoredFromBacklog = [] { return Backlog().justRecalled; };
}

}  // namespace lumeno::flow
