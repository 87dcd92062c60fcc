/*
 * Implements the music, effect, voice and camera pan script commands, plus the per-frame sound
 * service and the path that restores sound from a saved record. Each command reads its words from
 * the interpreter and writes what is playing into the state record: music, effect and voice names,
 * loop flags and the pan target. It then drives the SoundBuffer slots in Engine().sounds, mostly
 * skipping playback in record-only mode. The shared SoundState holds the music loop mode, the
 * loop-point table and the pan frame count. ServiceSound must run each frame to tick buffers,
 * restart looped music and lower or raise levels around voices.
 */
#include "engine/sound/sound_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/sound_device.h"
#include "engine/audio/midi.h"
#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/records/name_list.h"
#include "engine/records/read_record.h"
#include "engine/records/state_record.h"
#include "engine/render/display_device.h"
#include "engine/render/render_hooks.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/text/message.h"
#include "engine/sound/movie_commands.h"
#include "engine/sound/sound_tables.h"
#include "engine/script/commands.h"
#include "engine/script/frame_driver.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"

using lumeno::Msg;

namespace lumeno::sound {

namespace {

// Any out-of-range index gives nullptr, so the helpers below accept unchecked channel numbers. A
// null entry of Engine().sounds also comes back as nullptr.
SoundBuffer* Slot(int n) {
    if (n < 0 || n >= kSoundBufferCount) return nullptr;
    return Engine().sounds[n];
}

// True only for a loaded buffer that is playing; a missing slot counts as silent.
bool Playing(int n) {
    SoundBuffer* b = Slot(n);
    return b && b->IsLoaded() && b->IsPlaying();
}

// A non-zero fade step means a fade is under way. ServiceSound and vo leave fading slots alone so
// their level changes do not fight the fade.
bool Fading(int n) {
    SoundBuffer* b = Slot(n);
    return b && b->GetFadeStep() != 0;
}

bool AnyVoicePlaying() {
    for (int k = 0; k < kVoiceCount; ++k)
        if (Playing(kVoice0 + k)) return true;
    return false;
}

void StopSlot(int n) {
    if (SoundBuffer* b = Slot(n)) b->Stop();
}

// Names get the folder and extension: "door" becomes "wav\door.wav".
std::string WavPath(const std::string& name) { return "wav\\" + name + ".wav"; }

bool EqualNoCase(const char* a, const char* b) { return lumeno::EqualsNoCase(a, b); }

// Record fields of the effect channels: name and loop flag.
bool EffectFields(int channel, size_t* name, size_t* loop) {
    // Only the effect, looping-effect and adult channels have record fields. Any other channel
    // returns false, and then se does nothing at all.
    switch (channel) {
        case kEffect: *name = state::kSe1Name; *loop = state::kSe1Loop; return true;
        case kEffectLoop: *name = state::kSe3Name; *loop = state::kSe3Loop; return true;
        case kAdult: *name = state::kSe4Name; *loop = state::kSe4Loop; return true;
        default: return false;
    }
}

// The adult channel follows SeX/SeXOn and the others follow Se/SeOn. A switch that is off gives 0,
// and RestoreEffect treats 0 as stop.
int EffectVolume(int channel) {
    const auto& v = Settings().Volume;
    if (channel == kAdult) return v.SeXOn ? v.SeX : 0;
    return v.SeOn ? v.Se : 0;
}

void ClearVoiceRecord(Interpreter& cs) {
    if (cs.state) cs.state->PutText(state::kVoiceName, 64, "");
}

// The word position of the running command (the unit table holds the position of its first byte).
int32_t WordPosition(Interpreter& cs) {
    // Blanks after cs.pos are skipped so the position matches the unit table even when spaces or
    // line breaks come before the command. A null text leaves the position unchanged.
    int32_t p = cs.pos;
    const uint8_t* t = cs.text();
    while (t && p < cs.size && (t[p] == ' ' || t[p] == '\t' || t[p] == '\r' || t[p] == '\n')) ++p;
    return p;
}

// The read-tracking unit of the command at the reading position (stored in the record).
int32_t FindUnit(Interpreter& cs, bool* reported) {
    int32_t unit = 0;
    // The unit is looked up only when kReadSuspend is zero; otherwise 0 is stored. A negative unit
    // means the per-script limit was passed. 0 is stored and the message shows once, because
    // *reported stays set until ResetSoundState.
    if (cs.state && cs.state->U8(state::kReadSuspend) == 0) {
        unit = ReadList().unitOfPosition(cs.ReadScriptName, WordPosition(cs));
        if (unit < 0) {
            unit = 0;
            if (!*reported) {
                *reported = true;
                cs.ReportHere(Msg("vo が１スクリプト中の制限 4096 を越えました\nファイルを分割して下さい"));
            }
        }
    }
    // kReadUnit is written even without a lookup, so vo's later read check uses 0 rather than a
    // stale unit.
    if (cs.state) cs.state->PutI32(state::kReadUnit, unit);
    return unit;
}

// Reads one word of up to 1023 bytes and reports whether it was longer than `limit`.
std::string ReadLongParam(Interpreter& cs, int limit, bool* tooLong) {
    // The whole word is always returned. With a limit of 63, a 64-byte word sets *tooLong.
    std::string s = cs.ReadParam(Interpreter::kLineSize);
    *tooLong = static_cast<int>(s.size()) > limit;
    return s;
}

// FADE_OUT and every other word fail here. The check comes after the stop paths, so FADE_OUT only
// works with an empty name.
bool ValidMode(const std::string& m) { return m == "LOOP" || m == "LOOP_NONE"; }

// Waits while a channel plays. Clicks end vo_wait and bgm_wait; every wait ends in skip mode or on
// a click when Effect/ClickCancel is on.
bool WaitChannel(Interpreter& cs, int channel, bool clickEnds) {
    // Record-only mode returns at once. The loop ends on held fast input, FrameIdle returning
    // true, a click when clickEnds (consumed, setting variable C to 1), skip mode or
    // ClickedDuringWait. False only when the engine is closing.
    if (cs.recordOnly) return true;
    auto& e = Engine();
    while (Playing(channel)) {
        if (InputHeld & InFast) break;
        if (FrameIdle(cs, true, true)) break;
        if (clickEnds && (InputEvents & InDecide)) {
            InputConsumeAll();
            if (cs.state) cs.state->SetVarOf('C', 1);
            break;
        }
        if (skipMode()) break;
        if (cs.ClickedDuringWait()) break;
    }
    return !e.closing;
}

// --- music -------------------------------------------------------------------------------------

bool CmdBgm(Interpreter& cs, const CommandArgs& a) {
    cs.SkipCommandWord();
    // a.Num(0) is how many words are read. 0 reads none (bgm_stop, bgm_fo), 1 the name, 2 name and
    // mode, 3 adds a start position. A fixed a.Text(1) stands in for the mode word. bgm has NONE
    // there, so it reads its mode from the script.
    int count = a.Num(0);
    std::string name, mode, start = "0";
    if (count >= 1) name = cs.ReadParam();
    if (a.Given(1) && a.Text(1)) mode = a.Text(1);
    else mode = cs.ReadParam();
    if (count >= 3) start = cs.ReadParam();

    SoundState& st = State();
    // Loop mode (a.Num(2), set by bgm3) hands looping to ServiceSound, which restarts the stream
    // at the name's loop point. An empty name never enters loop mode.
    st.loopMode = a.Num(2) != 0 && !name.empty();
    st.loopPosition = st.loopMode ? LoopPositionOf(name.c_str()) : 0;
    // musicHeard is told of every named track, even in record-only mode and before the file check.
    if (!name.empty() && Hooks().musicHeard) Hooks().musicHeard(name.c_str());
    if (cs.recordOnly) {
        if (cs.state) cs.state->PutText(state::kMusicName, 64, name.c_str());
        return true;
    }
    const auto& v = Settings().Volume;
    // bgm_fo fades the music from the Bgm level with step -2. Any other form with an empty name
    // stops it at once.
    if (name.empty()) {
        if (cs.state) cs.state->PutText(state::kMusicName, 64, "");
        SoundBuffer* b = Slot(kMusic);
        if (b && mode == "FADE_OUT") b->StartFade(v.Bgm, -2);
        else if (b) b->Stop();
        return true;
    }
    // Only LOOP music is recorded, so RestoreSoundsFromRecord does not bring back a LOOP_NONE
    // track. The record is written before the file check, so a missing file still updates it.
    if (cs.state) cs.state->PutText(state::kMusicName, 64, mode == "LOOP" ? name.c_str() : "");
    std::string path = WavPath(name);
    if (!cs.FileExists(path.c_str(), false)) return true;
    if (!ValidMode(mode)) {
        cs.ReportBadParameter(mode.c_str());
        return true;
    }
    bool loop = mode == "LOOP";
    // The optional third word sets the start; 0 or less leaves the stream at its start.
    int32_t bytes = StartPositionBytes(cs, start);
    SoundBuffer* b = Slot(kMusic);
    if (!b || !b->LoadStream(path.c_str())) return true;
    if (bytes > 0) b->SetPlayPosition(static_cast<uint32_t>(bytes));
    b->SetVolume(v.Bgm, true);
    // In loop mode the buffer plays once and ServiceSound restarts it at the loop point; otherwise
    // LOOP makes the buffer loop itself. With music off the stream is loaded, but only its loop
    // flag is set.
    bool bufferLoops = loop && !st.loopMode;
    if (v.BgmOn) b->Play(bufferLoops);
    else b->SetLoop(bufferLoops);
    return true;
}

bool CmdBgmLoopSet(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    std::string entry = cs.ReadParam();
    std::string name = cs.ReadParam();
    std::string position = cs.ReadParam();
    // The entry is an expression that must give 1..kLoopEntries, and the position must pass
    // ParsePosition. Either failure reports the word and changes nothing.
    int32_t n = cs.Evaluate(entry.c_str());
    int pos = 0;
    if (n < 1 || n > kLoopEntries) {
        cs.ReportBadParameter(entry.c_str());
        return true;
    }
    if (!ParsePosition(position, &pos)) {
        cs.ReportBadParameter(position.c_str());
        return true;
    }
    auto& e = State().loops[n];
    // snprintf truncates a long name to the field and terminates it. Entry kLoopEntries+1 cannot
    // be reached here, so the "NULL" end marker from ResetSoundState stays.
    std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
    e.position = pos;
    return true;
}

// --- effects -----------------------------------------------------------------------------------

bool CmdSe(Interpreter& cs, const CommandArgs& a) {
    cs.SkipCommandWord();
    int count = a.Num(0);
    // a.Num(2) is the channel. a.Num(3), set only by se3, waits until the effect ends.
    int channel = a.Num(2);
    std::string name, mode;
    if (count >= 1) name = cs.ReadParam();
    if (a.Given(1) && a.Text(1)) mode = a.Text(1);
    else mode = cs.ReadParam();
    cs.SubstituteWord(&name);
    // The name is cut to 63 bytes after substitution so it fits the 64-byte record field with its
    // terminator.
    if (name.size() > 63) name.resize(63);

    bool loop = mode == "LOOP";
    size_t nameField = 0, loopField = 0;
    // The record is written before the record-only check, so it tracks effects even while nothing
    // plays.
    if (!EffectFields(channel, &nameField, &loopField)) return true;
    if (cs.state) {
        cs.state->PutText(nameField, 64, name.c_str());
        cs.state->PutI32(loopField, loop ? 1 : 0);
    }
    const auto& v = Settings().Volume;
    SoundBuffer* b = Slot(channel);
    // An empty name stops the channel, even in record-only mode. The plain effect fades (step -2)
    // only for se_fo with effects on. The looping effect fades whenever effects are on. The adult
    // channel fades with step -5 when SeXOn.
    if (name.empty()) {
        if (!b) return true;
        if (channel == kEffect) {
            if (mode == "FADE_OUT" && v.SeOn) b->StartFade(v.Se, -2);
            else b->Stop();
        } else if (channel == kEffectLoop) {
            if (v.SeOn) b->StartFade(v.Se, -2);
            else b->Stop();
        } else {
            if (v.SeXOn) b->StartFade(v.SeX, -5);
            else b->Stop();
        }
        return true;
    }
    if (cs.recordOnly) return true;
    std::string path = WavPath(name);
    if (!cs.FileExists(path.c_str(), false)) return true;
    if (!ValidMode(mode)) {
        cs.ReportBadParameter(mode.c_str());
        return true;
    }
    if (!b || !b->LoadStatic(path.c_str())) return true;
    // The effect starts at its channel's current setting; 0 when its switch is off.
    b->SetVolume(EffectVolume(channel), true);
    b->Play(loop);
    if (a.Num(3)) return WaitChannel(cs, channel, false);
    return true;
}

bool CmdSoundWait(Interpreter& cs, const CommandArgs& a) {
    cs.SkipCommandWord();
    // a.Num(0) is the channel to wait on; a.Num(1) lets a click end the wait (vo_wait, bgm_wait).
    return WaitChannel(cs, a.Num(0), a.Num(1) != 0);
}

// --- voices and pan ----------------------------------------------------------------------------

void StartPan(Interpreter& cs, int target) {
    // The camera pan is a 16-bit record field: a wild value is held at its edge.
    target = std::clamp(target, -32767, 32767);
    if (cs.state) cs.state->PutI16(state::kPanTarget, static_cast<int16_t>(target));
    DisplayDevice* dib = Engine().display;
    if (!dib) return;
    // Frames default to 20 when set_pan gave no positive count. Division truncates toward zero:
    // from 0 to 50 over 20 frames the step is 2. A move to 10 gives 0, which is raised to 1 below.
    int frames = State().panFrames > 0 ? State().panFrames : 20;
    int step = (target - dib->GetPan()) / frames;
    // A distance shorter than the frame count still moves, one pixel per frame.
    if (step == 0 && target != dib->GetPan()) step = target > dib->GetPan() ? 1 : -1;
    dib->SetPanTarget(target);
    dib->SetPanStep(step);
}

// Minus the x of the first of positions 1-3 whose picture shares the voice's first three letters.
int SpeakerPan(Interpreter& cs, const std::string& voiceList) {
    // Compares the first three bytes of each layer 1-3 picture name with the voice list, ignoring
    // case. Voice "aki012" matches picture "AKI_smile", and a layer x of 120 gives pan -120. No
    // match, or fewer than three bytes, gives 0.
    if (!cs.state || voiceList.size() < 3) return 0;
    for (int p = 1; p <= 3; ++p) {
        const char* pic = reinterpret_cast<const char*>(cs.state->data() + state::kLayerImage + 64 * p);
        if (std::strlen(pic) >= 3 && EqualNoCase(std::string(pic, 3).c_str(), voiceList.substr(0, 3).c_str()))
            return -std::clamp(cs.state->GetI32(state::kLayerX + 4 * p), -32767, 32767);
    }
    return 0;
}

// The face picture of the message window for a voice; an empty voice list removes it.
void ShowFace(Interpreter& cs, const char* voiceList) {
    // A non-empty list shows its face. An empty one clears a loaded face picture, except in
    // record-only mode.
    if (voiceList && *voiceList) {
        ShowFacePicture(cs, voiceList);
    } else if (Sprite* face = Engine().sprites[slot::kFace]; face && face->IsLoaded() && !cs.recordOnly) {
        face->Clear();
    }
}

// vo, vol, vor, vox, vo2 (record, pan, speaker pan, 0) and pan (0, 0, 1, 1).
bool CmdVoice(Interpreter& cs, const CommandArgs& a) {
    // The row fields are the record flag, the fixed pan (PANL/PANR for vol/vor), the speaker-pan
    // flag and the pan-command flag. The speaker flag is ignored for pan.
    bool recording = a.Num(0) != 0;
    bool panCommand = a.Num(3) != 0;
    bool speaker = a.Num(2) != 0 && !panCommand;
    bool panInUse = Settings().Display.VoicePan;
    // FindUnit runs before the command word is skipped, because WordPosition starts from cs.pos at
    // the command itself.
    if (recording) FindUnit(cs, &State().unitLimitReported);
    cs.SkipCommandWord();

    // pan reads a number. In record-only mode the pan jumps to the target; otherwise it moves only
    // when VoicePan is on.
    if (panCommand) {
        int target = std::clamp(cs.ReadNumber(), -32767, 32767);
        if (cs.recordOnly) {
            if (DisplayDevice* dib = Engine().display) dib->SetPan(target);
            if (cs.state) cs.state->PutI16(state::kPanTarget, static_cast<int16_t>(target));
        } else if (panInUse) {
            StartPan(cs, target);
        }
        return true;
    }

    bool tooLong = false;
    std::string voiceList = ReadLongParam(cs, kVoiceListLimit, &tooLong);
    // An over-long list is reported, cleared from the record and then handled as an empty list.
    if (tooLong) {
        cs.ReportHere(Msg("音声ファイル名の長さは６３文字までです。"));
        ClearVoiceRecord(cs);
        voiceList.clear();
    } else if (recording && cs.state) {
        cs.state->PutText(state::kVoiceName, 64, voiceList.c_str());
    }
    const auto& v = Settings().Volume;
    // ServiceSound raises the adult channel after a voice only when SexOff is off. With SexOff on,
    // an empty vo starts that fade back to SeX here instead.
    if (voiceList.empty() && v.SexOff && v.SeXOn && !Fading(kAdult))
        if (SoundBuffer* b = Slot(kAdult)) b->SetFade(v.SeX, 0, 3);

    if (recording) {
        // The unit stored by FindUnit decides whether the line is unread. Each of auto mode, skip
        // mode and record-only mode ends under its own setting. Record-only mode ends only when no
        // debug line target is set.
        if (cs.TrackedScript && cs.state) {
            int32_t unit = cs.state->GetI32(state::kReadUnit);
            if (!ReadList().isRead(cs.ReadScriptName, unit, false)) {
                if (Settings().Skip.Unread) setAutoMode(false);
                if (Settings().Skip2.Unread) setSkipMode(false);
                if (Settings().Select.Unread && Runtime().debugLineTarget == 0 && cs.recordOnly) {
                    if (lumeno::Hooks().leaveRecordOnly) lumeno::Hooks().leaveRecordOnly(cs);
                    else cs.recordOnly = false;
                }
            }
        }
        if (Hooks().backlogVoice) Hooks().backlogVoice(voiceList.c_str());
    }
    ShowFace(cs, voiceList.c_str());

    // vol and vor take their fixed pan from a.Num(1). vox works it out from the speaker, but only
    // for a single name; a list with '+' or a space keeps 0.
    int target = speaker ? 0 : a.Num(1);
    if (speaker && voiceList.find('+') == std::string::npos && voiceList.find(' ') == std::string::npos)
        target = SpeakerPan(cs, voiceList);
    // Record-only mode resets the pan to 0 at once instead of moving it.
    if (cs.recordOnly) {
        if (DisplayDevice* dib = Engine().display) dib->SetPan(0);
        if (cs.state) cs.state->PutI16(state::kPanTarget, 0);
    } else if (panInUse) {
        StartPan(cs, target);
    }
    Message().speakerName.clear();

    if (cs.recordOnly) return true;
    // A restoredFromBacklog hook that returns true skips playback.
    if (Hooks().restoredFromBacklog && Hooks().restoredFromBacklog()) return true;
    // A non-empty list, or Voice.Next, goes to PlayVoice, which stops old voices only for a
    // non-empty list. Otherwise every loaded voice slot fades with step -20.
    if (!voiceList.empty() || Settings().Voice.Next) {
        PlayVoice(cs, voiceList.c_str(), false);
    } else {
        for (int k = 0; k < kVoiceCount; ++k) {
            SoundBuffer* b = Slot(kVoice0 + k);
            if (b && b->IsLoaded()) b->StartFade(v.Voice, -20);
        }
    }
    return true;
}

bool CmdVoSel(Interpreter& cs, const CommandArgs&) {
    // Tracks the read unit like vo, with its own limit flag. It then reads and discards the list,
    // clears the recorded voice and removes the face; nothing plays.
    FindUnit(cs, &State().selUnitLimitReported);
    cs.SkipCommandWord();
    bool tooLong = false;
    ReadLongParam(cs, kVoiceListLimit, &tooLong);
    ClearVoiceRecord(cs);
    ShowFace(cs, "");
    return true;
}

bool CmdPanWait(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    if (cs.recordOnly) return true;
    DisplayDevice* dib = Engine().display;
    // Frames run until the pan step is zero. A false Pump returns false, and a title request
    // returns before the snap. After the loop the pan snaps to its target and the step is cleared,
    // so a wait cut short still ends at the final pan.
    while (dib && dib->GetPanStep() != 0) {
        if (!cs.Pump()) return false;
        if (cs.CutShort()) break;
        if (Engine().titleRequested) return true;
        cs.Frame();
    }
    if (dib) {
        dib->SetPan(dib->GetPanTarget());
        dib->SetPanStep(0);
    }
    return true;
}

bool CmdSetPan(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int frames = cs.ReadNumber();
    // A zero or negative count falls back to 20, the same default StartPan uses.
    State().panFrames = frames > 0 ? frames : 20;
    return true;
}

bool CmdCalcPan(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    DisplayDevice* dib = Engine().display;
    int pan = dib ? dib->GetPan() : 0;
    for (int p = 0; p < state::kLayerCount; ++p) {
        // Moves the current pan into the layers: layers 1-3 by the full pan, all others by a
        // third. Pan 90 moves them by 90 and 30; pan -10 moves the others by -3 (truncated). Both
        // the recorded x and any loaded sprite move, then every pan value is reset to 0.
        int d = (p >= 1 && p <= 3) ? pan : pan / 3;
        if (cs.state) cs.state->PutI32(state::kLayerX + 4 * p, cs.state->GetI32(state::kLayerX + 4 * p) + d);
        int slot = render::LayerSlot(p);
        if (slot >= 0 && slot < kSpriteCount) {
            Sprite* s = Engine().sprites[slot];
            if (s && s->IsLoaded()) s->SetPosition(s->GetX() + d, s->GetY());
        }
    }
    if (dib) {
        dib->SetPan(0);
        dib->SetPanTarget(0);
        dib->SetPanStep(0);
    }
    if (cs.state) cs.state->PutI16(state::kPanTarget, 0);
    return true;
}

}  // namespace

// Function-local statics: one hooks table and one sound state, created on first use.
SoundHooks& Hooks() {
    static SoundHooks h;
    return h;
}

SoundState& State() {
    static SoundState s;
    return s;
}

void ResetSoundState() {
    SoundState& s = State();
    s = SoundState();
    // Entry kLoopEntries+1 is set to "NULL", the marker LoopPositionOf stops at. Table rows
    // outside 1..kLoopEntries are skipped, so entry 0 is never filled.
    std::snprintf(s.loops[kLoopEntries + 1].name, sizeof s.loops[0].name, "NULL");
    for (auto& d : Tables().loopPoints) {
        if (d.entry < 1 || d.entry > kLoopEntries) continue;
        std::snprintf(s.loops[d.entry].name, sizeof s.loops[0].name, "%s", d.name.c_str());
        s.loops[d.entry].position = d.position;
    }
}

int32_t LoopPositionOf(const char* name) {
    SoundState& s = State();
    // Searches entries 1 to kLoopEntries+1 ignoring case, stopping at the first entry named "NULL"
    // and skipping empty ones. A name without an entry gives 0, the start of the stream.
    for (int n = 1; n <= kLoopEntries + 1; ++n) {
        if (EqualNoCase(s.loops[n].name, "NULL")) break;
        if (s.loops[n].name[0] && EqualNoCase(s.loops[n].name, name)) return s.loops[n].position;
    }
    return 0;
}

int32_t StartPositionBytes(Interpreter& cs, const std::string& text) {
    // Text with a dot is seconds: "1.5" gives 1.5 × 44100 × 2 × 2 = 264600 bytes. Zero, negative
    // or unreadable text gives 0, and values past INT32_MAX are held there.
    if (text.find('.') != std::string::npos) {
        double seconds = std::strtod(text.c_str(), nullptr);
        double bytes = seconds * 44100.0 * 2 * 2;
        if (!(bytes > 0)) return 0;
        if (bytes > 2147483647.0) return INT32_MAX;
        return static_cast<int32_t>(bytes);
    }
    // Other text is evaluated as whole seconds at the same 176400 bytes each, in 64 bits: "3"
    // gives 529200. A huge value clamps to INT32_MAX instead of overflowing.
    int64_t bytes = static_cast<int64_t>(cs.Evaluate(text.c_str())) * 176400;
    if (bytes < 0) return 0;
    return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

void ServiceSound(bool active) {
    if (SoundBuffer* b = Slot(kMusic)) b->Tick(true);
    ServiceMidi();
    for (int n : {kEffect, kVoice0, kVoice0 + 1, kVoice0 + 2, kVoice0 + 3, kVoice0 + 4, kVoice0 + 5, kVoice0 + 6,
                  kVoice0 + 7, kVoice0 + 8, kVoice0 + 9, kEffectLoop, kAdult})
        if (SoundBuffer* b = Slot(n)) b->Tick(false);

    const auto& v = Settings().Volume;
    SoundState& st = State();
    // Loop mode restarts a stopped music buffer from loopPosition as one-shot play; this is how
    // bgm3 and restored music loop.
    if (st.loopMode && v.BgmOn) {
        SoundBuffer* b = Slot(kMusic);
        if (b && b->IsLoaded() && !b->IsPlaying()) {
            b->SetPlayPosition(static_cast<uint32_t>(st.loopPosition));
            b->Play(false);
        }
    }
    // While inactive, each loaded slot from 0 to kAdult is muted without remembering the level,
    // and voices stop. silenced marks the levels for restoring on the next active call.
    if (!active) {
        for (int n = 0; n <= kAdult; ++n)
            if (SoundBuffer* b = Slot(n); b && b->IsLoaded()) b->SetVolume(0, false);
        for (int k = 0; k < kVoiceCount; ++k) StopSlot(kVoice0 + k);
        st.silenced = true;
        return;
    }
    if (st.silenced) {
        // Back from an inactive window: the silence was not remembered, so the remembered levels
        // (which the raising below compares against) are put back first.
        st.silenced = false;
        for (int n = 0; n <= kAdult; ++n)
            if (SoundBuffer* b = Slot(n); b && b->IsLoaded() && b->GetFadeStep() == 0) b->SetVolume(b->GetVolume(), false);
    }
    // Effects that play silenced (loaded while effects were off) get the effect volume once they
    // are on; the others keep their own level (system sounds play at the button-voice volume).
    if (v.SeOn) {
        for (int n : {kEffect, kSystem, kEffectLoop})
            if (Playing(n) && !Fading(n) && Slot(n)->GetVolume() == 0) Slot(n)->SetVolume(v.Se, true);
    }
    const auto& bgm = Settings().Bgm;
    // While a voice plays, the adult channel is muted. With BgmDown and a rate other than 10,
    // music and the looping effect drop to rate × 10 percent: rate 5 with Bgm 200 gives 5 × 10 ×
    // 200 / 100 = 100. Fading slots are left alone.
    if (AnyVoicePlaying()) {
        if (v.SeXOn)
            if (SoundBuffer* b = Slot(kAdult); b && b->IsLoaded()) b->SetVolume(0, true);
        if (bgm.BgmDown && bgm.BgmDownRate != 10) {
            if (v.BgmOn && !Fading(kMusic))
                if (SoundBuffer* b = Slot(kMusic); b && b->IsLoaded()) b->SetVolume(bgm.BgmDownRate * 10 * v.Bgm / 100, true);
            if (v.SeOn && !Fading(kEffectLoop))
                if (SoundBuffer* b = Slot(kEffectLoop); b && b->IsLoaded())
                    b->SetVolume(bgm.BgmDownRate * 10 * v.Se / 100, true);
        }
    } else {
        // With no voice, RaiseVolume brings each channel back toward its setting with step 3. The
        // adult channel is raised only when SexOff is off.
        if (v.SeXOn && !v.SexOff && !Fading(kAdult))
            if (SoundBuffer* b = Slot(kAdult); b && b->IsLoaded()) b->RaiseVolume(v.SeX, 3);
        if (v.BgmOn && !Fading(kMusic))
            if (SoundBuffer* b = Slot(kMusic); b && b->IsLoaded()) b->RaiseVolume(v.Bgm, 3);
        if (v.SeOn && !Fading(kEffectLoop))
            if (SoundBuffer* b = Slot(kEffectLoop); b && b->IsLoaded()) b->RaiseVolume(v.Se, 3);
    }
}

namespace {

// The file a voice name plays: the "-2" variant when a given name is set and the variant exists.
std::string VoiceFile(Interpreter& cs, const std::string& name) {
    // With a user name set, "aki01" plays "wav\aki01-2.wav" when that file exists, else
    // "wav\aki01.wav".
    if (!Settings().User.Name.empty()) {
        std::string variant = WavPath(name + "-2");
        if (cs.FileExists(variant.c_str(), true)) return variant;
    }
    return WavPath(name);
}

// Splits on ':' and keeps empty parts: "a::b" gives "a", "", "b", and "" gives one empty name,
// which callers skip.
std::vector<std::string> SplitVoiceList(const char* voiceList) {
    std::vector<std::string> names;
    std::string cur;
    for (const char* p = voiceList; *p; ++p) {
        if (*p == ':') {
            names.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    names.push_back(cur);
    return names;
}

}  // namespace

void PlayVoice(Interpreter& cs, const char* voiceList, bool replay) {
    const auto& s = Settings();
    if (!voiceList) return;
    std::string text = voiceList;
    // The debug check comes first: it is meant for skipping through a script, stopping at a gap.
    if (Runtime().voiceCheck && !replay && text.find('+') == std::string::npos &&
        text.find(' ') == std::string::npos) {
        for (auto& name : SplitVoiceList(voiceList)) {
            if (name.empty()) continue;
            std::string file = VoiceFile(cs, name);
            if (!cs.FileExists(file.c_str(), true)) {
                cs.ReportHere(Msg("ファイルが存在しない"), file.c_str());
                setSkipMode(false);
            }
        }
    }
    // Nothing plays while fast input is held, in skip mode, in auto mode with Skip.Voice, or with
    // the voice volume zero or switched off. Replays also need Log.Voice.
    if ((InputHeld & InFast) || skipMode() || (autoMode() && s.Skip.Voice) || s.Volume.Voice == 0 || !s.Volume.VoOn)
        return;
    if (replay && !s.Log.Voice) return;
    if (text.empty()) return;
    // Old voices stop only once a non-empty list is to play. Names then fill slots in order, at
    // most kVoiceCount of them.
    for (int k = 0; k < kVoiceCount; ++k) StopSlot(kVoice0 + k);
    int used = 0;
    for (auto& name : SplitVoiceList(voiceList)) {
        if (used >= kVoiceCount) break;
        if (name.empty()) continue;
        int g = VoiceGroupOf(name.c_str());
        int groupVolume = 255;
        // A group's volume applies when its switch is on, else 0; names without a group use 255.
        // The product is divided by 256: Voice 200 and group 128 give 100.
        if (g >= 0 && g < kCharaSettingCount) groupVolume = s.CharaVoice[g] ? s.CharaVolume[g] : 0;
        int volume = s.Volume.Voice * groupVolume >> 8;
        // Skipped names take no slot, so loaded voices are always kVoice0 to kVoice0+used-1.
        if (volume == 0) continue;
        std::string file = VoiceFile(cs, name);
        if (!cs.FileExists(file.c_str(), true)) continue;
        SoundBuffer* b = Slot(kVoice0 + used);
        if (!b || !b->LoadStatic(file.c_str())) continue;
        b->SetVolume(volume, true);
        ++used;
    }
    // Every loaded voice starts in this one loop after loading, so the names of a list play
    // together.
    for (int k = 0; k < used; ++k) Slot(kVoice0 + k)->Play(false);
}

void RestoreMusic(Interpreter& cs, const char* name, bool loop) {
    if (cs.state) cs.state->PutText(state::kMusicName, 64, name ? name : "");
    SoundBuffer* b = Slot(kMusic);
    const auto& v = Settings().Volume;
    // An empty name or zero music volume stops the slot and leaves loop mode.
    if (!name || !*name || v.Bgm == 0) {
        State().loopMode = false;
        if (b) b->Stop();
        return;
    }
    // The loop point comes from the loop table. The buffer always plays without its own loop, and
    // loopMode ends as `loop`, so ServiceSound restarts it only when asked.
    State().loopMode = true;
    State().loopPosition = LoopPositionOf(name);
    std::string path = WavPath(name);
    if (b && b->LoadStream(path.c_str())) {
        b->SetVolume(v.Bgm, true);
        if (v.BgmOn) b->Play(false);
    }
    State().loopMode = loop;
}

void RestoreEffect(Interpreter& cs, int channel, const char* name, bool loop) {
    size_t nameField = 0, loopField = 0;
    if (!EffectFields(channel, &nameField, &loopField)) return;
    if (cs.state) {
        cs.state->PutText(nameField, 64, name ? name : "");
        cs.state->PutI32(loopField, loop ? 1 : 0);
    }
    SoundBuffer* b = Slot(channel);
    int volume = EffectVolume(channel);
    // A zero volume (effects switched off) stops the channel instead of playing it silently. A
    // channel without record fields was already ignored above.
    if (!name || !*name || volume == 0) {
        if (b) b->Stop();
        return;
    }
    std::string path = WavPath(name);
    if (b && b->LoadStatic(path.c_str())) {
        b->SetVolume(volume, true);
        b->Play(loop);
    }
}

void RestoreVoice(Interpreter& cs, const char* voiceList) {
    if (cs.state) cs.state->PutText(state::kVoiceName, 64, voiceList ? voiceList : "");
    // An empty list stops every voice. Otherwise PlayVoice runs in replay mode, which plays only
    // when Log.Voice is on.
    if (!voiceList || !*voiceList) {
        for (int k = 0; k < kVoiceCount; ++k) StopSlot(kVoice0 + k);
        return;
    }
    PlayVoice(cs, voiceList, true);
}

void RestoreSoundsFromRecord(Interpreter& cs) {
    if (!cs.state) return;
    // Fields are read up to 63 bytes with strnlen, so a field without a terminator still gives a
    // bounded name.
    auto text = [&](size_t off) {
        const char* p = reinterpret_cast<const char*>(cs.state->data() + off);
        return std::string(p, strnlen(p, 63));
    };
    std::string music = text(state::kMusicName);
    // A recorded music name is always restored looping, since bgm records only LOOP music.
    RestoreMusic(cs, music.c_str(), !music.empty());
    for (int channel : {kEffect, kEffectLoop, kAdult}) {
        size_t nameField = 0, loopField = 0;
        EffectFields(channel, &nameField, &loopField);
        std::string name = text(nameField);
        RestoreEffect(cs, channel, name.c_str(), cs.state->GetI32(loopField) != 0);
    }
}

namespace {

using namespace fix;

// Music, effects, voices and pan.
constexpr CommandRow kSoundCommands[] = {
    {"bgm", {I(2), NONE(), I(0)}, "ss", K, CmdBgm},
    {"bgm1", {I(1), S("LOOP"), I(0)}, "s", K, CmdBgm},
    {"bgm2", {I(1), S("LOOP_NONE"), I(0)}, "s", K, CmdBgm},
    {"bgm3", {I(1), S("LOOP"), I(1)}, "s", K, CmdBgm},
    {"bgm_stop", {I(0), S("LOOP_NONE"), I(0)}, "", K, CmdBgm},
    {"bgm_fo", {I(0), S("FADE_OUT"), I(0)}, "", K, CmdBgm},
    {"bgm1_ex", {I(3), S("LOOP"), I(0)}, "ss", K, CmdBgm},
    {"bgm2_ex", {I(3), S("LOOP_NONE"), I(0)}, "ss", K, CmdBgm},
    {"bgm_loop_set", {}, "sss", K, CmdBgmLoopSet},
    {"se", {I(2), NONE(), I(1), I(0)}, "ss", K, CmdSe},
    {"se1", {I(1), S("LOOP"), I(1), I(0)}, "s", K, CmdSe},
    {"se2", {I(1), S("LOOP_NONE"), I(1), I(0)}, "s", K, CmdSe},
    {"se3", {I(1), S("LOOP_NONE"), I(1), I(1)}, "s", K, CmdSe},
    {"se_bgm1", {I(1), S("LOOP"), I(3), I(0)}, "s", K, CmdSe},
    {"se_bgm2", {I(1), S("LOOP_NONE"), I(3), I(0)}, "s", K, CmdSe},
    {"sex", {I(1), S("LOOP"), I(4), I(0)}, "s", K, CmdSe},
    {"se_stop", {I(0), S("LOOP_NONE"), I(1), I(0)}, "", K, CmdSe},
    {"se_fo", {I(0), S("FADE_OUT"), I(1), I(0)}, "", K, CmdSe},
    {"se_wait", {I(1), I(0), I(0)}, "", K, CmdSoundWait},
    {"vo_wait", {I(5), I(1), I(0)}, "", K, CmdSoundWait},
    {"bgm_wait", {I(0), I(1), I(0)}, "", K, CmdSoundWait},
    {"vo", {I(1), I(0), I(0), I(0)}, "s", K, CmdVoice},
    {"vox", {I(1), I(0), I(1), I(0)}, "s", K, CmdVoice},
    {"pan", {I(0), I(0), I(1), I(1)}, "s", K, CmdVoice},
    {"vol", {I(1), PANL(), I(0), I(0)}, "s", K, CmdVoice},
    {"vor", {I(1), PANR(), I(0), I(0)}, "s", K, CmdVoice},
    {"vo2", {I(0), I(0), I(0), I(0)}, "s", K, CmdVoice},
    {"pan_wait", {}, "", K, CmdPanWait},
    {"set_pan", {}, "s", K, CmdSetPan},
    {"calc_pan", {}, "", K, CmdCalcPan},
    {"vo_sel", {}, "s", K, CmdVoSel},
};

}  // namespace

// The sound state, with its loop table from Tables(), is reset before the sound and movie tables
// are registered.
void RegisterSoundCommands() {
    ResetSoundState();
    RegisterCommands(kSoundCommands);
    movie::RegisterMovieCommands();
}

// The tables load first so that ResetSoundState copies their loop points.
void InitSoundTables() {
    LoadSoundTables();
    ResetSoundState();
}

}  // namespace lumeno::sound
