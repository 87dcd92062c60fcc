// The replay of recollection scenes, the CG registry's seen marks, and the words of the extras:
// menu, kaisou words' replay, koukando_disp, extra and ending.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "engine/audio/sound_device.h"
#include "engine/common/engine.h"
#include "engine/common/gameconfig.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/flow/choice_jumps.h"
#include "engine/flow/extras.h"
#include "engine/flow/save_data.h"
#include "engine/flow/screen_parts.h"
#include "engine/flow/title_menu.h"
#include "engine/records/file_io.h"
#include "engine/records/name_list.h"
#include "engine/records/read_record.h"
#include "engine/records/state_record.h"
#include "engine/render/surface.h"
#include "engine/render/glyph.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/scene/layer_state.h"
#include "engine/script/commands.h"
#include "engine/script/interpreter.h"
#include "engine/sound/sound_commands.h"
#include "engine/text/message.h"

namespace lumeno::flow {

namespace {

// The interpreter of the story while a replay's sandbox runs: seen marks go to its record.
Interpreter* g_liveScript = nullptr;

Interpreter* LiveScript() { return g_liveScript ? g_liveScript : Engine().script; }

// The sandbox's copy of the live record, as a scene starts from it: no local flags, no backlog, no
// sounds, empty layers.
void PrepareReplayRecord(GameState& temp, const GameState& live) {
    // Copy the whole live record first, then clear parts of the copy: 1024 bytes of local flags,
    // and everything from the backlog's write index to the end of its last entry. The scene
    // therefore starts with an empty backlog.
    std::memcpy(temp.data(), live.data(), GameState::size());
    std::memset(temp.data() + state::kLocalFlags, 0, 1024);
    std::memset(temp.data() + state::kBacklogWriteIndex, 0,
                state::kBacklog + state::kBacklogEntrySize * state::kBacklogEntries - state::kBacklogWriteIndex);
    // The 64-byte sound name fields are emptied and the three loop flags zeroed, so the copy names
    // no music, effect or voice. Every layer is then started with no picture.
    for (size_t field : {state::kMusicName, state::kSe1Name, state::kSe3Name, state::kSe4Name, state::kVoiceName})
        temp.PutText(field, 64, "");
    for (size_t loop : {state::kSe1Loop, state::kSe3Loop, state::kSe4Loop}) temp.PutI32(loop, 0);
    for (int i = 0; i < state::kLayerCount; ++i) scene::LayerRecord(temp, i).Start("", 0, 0);
}

// The sandbox record's first window-definition byte is zero when no window is defined. In that
// case the six 32-bit geometry values are copied from the live record and the window is named
// "_Window", so the redraw has a shape to draw.
void ReplayWindow(Interpreter& sandbox, const GameState& live) {
    GameState& temp = *sandbox.state;
    if (temp.U8(state::kWindowDef0) == 0) {
        for (int k = 0; k < 6; ++k)
            temp.PutI32(state::kWindowGeometry + 4 * size_t(k), live.GetI32(state::kWindowGeometry + 4 * size_t(k)));
        temp.PutText(state::kWindowDef0, 64, "_Window");
    }
    RedrawWindowGraphics(sandbox);
}

// "F1101" and "1101" both name flag 1101; -1 when no number starts the value.
int FlagOfValue(const std::string& value) {
    // An optional leading 'F' is skipped. strtol then reads digits up to the first non-digit, so
    // "F12a" gives 12 and "X12" gives -1. Values above 99999 also give -1.
    const char* p = value.c_str();
    if (*p == 'F') ++p;
    if (*p < '0' || *p > '9') return -1;
    long n = std::strtol(p, nullptr, 10);
    return n > 99999 ? -1 : int(n);
}

// Draws a frame of a picture over the bar at a place: source over destination, alpha kept.
void ComposeInto(Surface& bar, Surface& pic, int frame, int x, int y) {
    // Nothing is drawn unless both surfaces are ready and both locks succeed. If only the bar's
    // lock fails, the picture is unlocked again before returning.
    if (!pic.IsReady() || !bar.IsReady()) return;
    // An out-of-range frame is pinned to the nearest real one: frame 5 of a three-frame picture
    // draws frame 2.
    frame = std::clamp(frame, 0, pic.GetFrameCount() - 1);
    int sp = 0, dp = 0;
    uint32_t *src = nullptr, *dst = nullptr;
    if (pic.Lock(frame, &sp, &src) != 0 || !src) return;
    if (bar.Lock(0, &dp, &dst) != 0 || !dst) {
        pic.Unlock(frame);
        return;
    }
    for (int r = 0; r < pic.GetHeight(); ++r) {
        const int ty = y + r;
        if (ty < 0 || ty >= bar.GetHeight()) continue;
        // Rows are stepped by the lock's pitch in bytes, not by width in pixels.
        const uint32_t* s = reinterpret_cast<const uint32_t*>(reinterpret_cast<uint8_t*>(src) + size_t(r) * sp);
        uint32_t* d = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + size_t(ty) * dp);
        for (int c = 0; c < pic.GetWidth(); ++c) {
            const int tx = x + c;
            if (tx < 0 || tx >= bar.GetWidth()) continue;
            // Source-over blending. Fully transparent source pixels are skipped, which also keeps
            // oa above zero for the divide. Example: sa=128 and da=255 give oa = 128 + 255*127/255
            // = 255, and each channel = (sc*128 + dc*127)/255.
            const uint32_t sa = s[c] >> 24, da = d[tx] >> 24;
            if (sa == 0) continue;
            const uint32_t oa = sa + da * (255 - sa) / 255;
            uint32_t out = oa << 24;
            for (int sh = 0; sh < 24; sh += 8) {
                uint32_t sc = (s[c] >> sh) & 0xFF, dc = (d[tx] >> sh) & 0xFF;
                out |= ((sc * sa + dc * da * (255 - sa) / 255) / oa) << sh;
            }
            d[tx] = out;
        }
    }
    bar.Unlock(0);
    pic.Unlock(frame);
}

// The affection-mode flag picks the action: 0 does nothing, 2 removes the bar and close button,
// and any other value rebuilds the bar. The argument is evaluated to b, the selected heroine. A
// non-zero b plays se1000 and makes the bar opaque; zero uses the configured alpha.
bool AffectionDisplay(Interpreter& cs, const std::string& argument) {
    GameState& s = *cs.state;
    const int mode = s.Flag(state::kFlagAffectionMode);
    if (mode == 0) return true;
    if (mode == 2) {
        ReleaseSlots(slot::kAffectionBar, slot::kAffectionBar);
        ReleaseSlots(slot::kAffectionClose, slot::kAffectionClose);
        return true;
    }
    const int b = cs.Evaluate(argument.c_str());
    const auto& st = Settings();
    if (b != 0)
        if (SoundBuffer* se = Channel(sound::kSystem); se && se->LoadStatic("wav\\se1000.wav")) {
            se->SetVolume(st.Volume.Se, true);
            se->Play(false);
        }
    const int alpha = b != 0 ? 255 : st.Affection.Alpha;
    if (Sprite* close = LoadButton(slot::kAffectionClose, "_KoClose", 0, 0)) close->SetAlpha(alpha);
    Sprite* bar = ScreenSprite(slot::kAffectionBar);
    if (!bar || !bar->CreateBox(800, 40, 1, 0, 0)) return true;
    bar->SetHasAlpha(1);
    bar->SetAlpha(alpha);
    // The four heroines' two-letter picture codes are game content ("Heroines" in game.cfg).
    std::istringstream codes(GameCfg().GetString("Heroines"));
    // Gauge x positions for heroines 1 to 4. The loop stops early when "Heroines" lists fewer
    // codes.
    constexpr int kGaugeX[4] = {98, 298, 488, 683};
    const int focus = s.Flag(105);
    std::string code;
    for (int k = 1; k <= 4 && codes >> code; ++k) {
        // Portrait frame e: 0 when flag 105 focuses another heroine, 2 when nobody is selected, 3
        // for the selected heroine, and 0 otherwise. Example: focus 0 and b=2 give heroine 2 frame
        // 3 and the others frame 0.
        int e = (focus != 0 && focus != k) ? 0 : b == 0 ? 2 : b == k ? 3 : 0;
        Sprite* work = ScreenSprite(slot::kAffectionWork);
        if (!work) break;
        if (work->LoadPicture(("cg\\_Ko" + code + ".psd").c_str(), 1) && work->GetBitmap())
            ComposeInto(*bar->GetBitmap(), *work->GetBitmap(), e, 0, 0);
        work->Clear();
        const int value = s.Flag(100 + k);
        if (value > 0) {
            // Gauge frame: values 1 to 5 map to 0, 2, 4, 6, 8, and higher values stay at 8. One is
            // added unless this heroine is selected. Example: value 3 with b=1 gives heroine 2
            // frame 4+1=5.
            int g = (value <= 5 ? 2 * (value - 1) : 8) + (b != k ? 1 : 0);
            const char* gauge = e < 2 ? "cg\\_KoPara2.psd" : "cg\\_KoPara.psd";
            if (work->LoadPicture(gauge, 1) && work->GetBitmap())
                ComposeInto(*bar->GetBitmap(), *work->GetBitmap(), g, kGaugeX[k - 1], 16);
            work->Clear();
        }
    }
    // The composed bar is uploaded once, after every portrait and gauge has been drawn into it.
    bar->GetBitmap()->Upload(0);
    return true;
}

// ----- words ------------------------------------------------------------------------------------

bool Menu(Interpreter& cs, const CommandArgs&) { return TitleMenu(cs); }

bool AffectionDisp(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    return AffectionDisplay(cs, cs.ReadParam());
}

// A negative index clears all screen slots. An index past the sprite pool is reported with its
// value. Otherwise cg\<name>.psd goes into overlay slot kOverlayFirst+index at 0,0. Auto and skip
// mode are switched off in every case.
bool Extra(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    const int index = cs.ReadNumber();
    const std::string name = cs.ReadParam();
    LeaveRecordOnlyMode(cs);
    setAutoMode(false);
    setSkipMode(false);
    if (index < 0) {
        ReleaseSlots(slot::kScreenFirst, slot::kScreenLast);
        return true;
    }
    // Overlays live in 130..399; a larger index names no slot of the pool.
    if (index > kSpriteCount - 1 - slot::kOverlayFirst) {
        cs.ReportHere(Msg("パラメータが不正"), std::to_string(index).c_str());
        return true;
    }
    char path[96];
    // snprintf cuts names too long for the 96-byte path, so the load then looks for the shortened
    // name.
    std::snprintf(path, sizeof path, "cg\\%s.psd", name.c_str());
    if (Sprite* sp = ScreenSprite(slot::kOverlayFirst + index); sp && sp->LoadPicture(path, 0))
        sp->SetPosition(0, 0);
    return true;
}

// The parameter is read only so the script moves past it; nothing else happens.
bool Ending(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    cs.ReadParam();
    return true;
}

using namespace fix;

// Each row binds a script word to its handler; RegisterExtrasCommands registers the whole table.
constexpr CommandRow kExtrasCommands[] = {
    {"menu", {}, "", K, Menu},
    {"koukando_disp", {I(0)}, "s", K, AffectionDisp},
    {"extra", {}, "ss", K, Extra},
    {"ending", {}, "s", K, Ending},
};

}  // namespace

// Returns at once, changing nothing, when save file 0 does not exist. Otherwise it resets the live
// message size, font and effect state, builds the sandbox record, and swaps the sandbox in as
// Engine().script while it steps. It then restores both interpreter pointers and, unless called
// from a recall load, returns to title-menu state.
void ReplayRun(Interpreter& cs, const std::string& script, int value, bool fromRecall) {
    auto& e = Engine();
    GameState& live = *cs.state;
    Interpreter sandbox;
    if (!cs.FileExists(SaveFileName(0).c_str(), false)) return;
    GameState temp;
    temp.Create();
    if (!fromRecall) FadeScreen(cs, true);
    live.SetFlag(state::kFlagMessageSize, 0);
    text::RebuildMessageFont(0);
    live.PutU8(state::kEffectState, 0);

    // This runs after the writes above, so the copy inherits message size 0 and effect state 0.
    PrepareReplayRecord(temp, live);
    temp.SetScriptName(script.c_str());
    for (int i = 0; i < 4; ++i) ReleaseSlots(slot::kPositionSlots[i], slot::kPositionSlots[i]);
    char path[96];
    std::snprintf(path, sizeof path, "scr\\%s.scr", script.c_str());
    const bool loaded = sandbox.Load(path, &temp, 0);
    ReleaseSlots(slot::kScreenBack, slot::kExtrasLast);

    // The text and scene commands work on the running interpreter's record: the sandbox's while it
    // plays.
    Interpreter* outer = e.script;
    // The previous live pointer is kept and put back afterwards, so an enclosing value survives
    // this run.
    Interpreter* outerLive = g_liveScript;
    g_liveScript = &cs;
    e.script = &sandbox;
    ShowMessageWindow();
    ReplayWindow(sandbox, live);
    ReleaseSlots(slot::kTextLayout, slot::kTextLayout);
    ReleaseSlots(slot::kTextBox, slot::kTextBox);
    ReleaseSlots(slot::kPlate, slot::kNameLayout);
    // The scene script finds K set to 1 and L set to the caller's value in its own record.
    temp.SetVarOf('K', 1);
    temp.SetVarOf('L', value);
    if (SoundBuffer* music = Channel(sound::kMusic)) music->Stop();

    Engine().replayRunning = true;
    if (loaded)
        while (!e.titleRequested && !e.closing && sandbox.Step()) {}
    Engine().replayRunning = false;
    e.script = outer;
    g_liveScript = outerLive;
    sandbox.recordOnly = false;
    ReleaseSlots(slot::kCover, slot::kCover);

    if (!fromRecall) {
        const auto& vol = Settings().Volume;
        Engine().titleMenuRunning = true;
        FadeScreen(cs, true);
        // Everything from slot 0 to the end of the extras range is released before the title music
        // restarts.
        ReleaseSlots(0, slot::kExtrasLast);
        FadeOutChannel(sound::kEffect, vol.Se);
        FadeOutChannel(sound::kEffectLoop, vol.Se);
        FadeOutChannel(sound::kVoice0, vol.Voice);
        FadeOutChannel(sound::kAdult, vol.SeX);
        RestartTitleMusic();
        setAutoMode(false);
        setSkipMode(false);
    }
    // Pending input is dropped so the key that ended the scene does not act on the screen that
    // follows.
    InputConsumeAll();
}

// The name must be in the CG registry, and its value must give a flag inside the record. The flag
// is set to 1 and save file 0 is rewritten on every call, even when the flag was already set.
void MarkSeen(Interpreter& cs, const std::string& name) {
    const std::string* value = CgRegistry().Find(name, false);
    if (!value || !cs.state) return;
    const int flag = FlagOfValue(*value);
    if (flag < 0 || flag >= state::kFlagCount) return;
    cs.state->SetFlag(flag, 1);
    // a gallery unlock that cannot be kept is told once, not at every picture
    if (!cs.state->WriteFile(SaveFileName(0))) records::ReportWriteFailure(SaveFileName(0), true);
}

// Passing "0" means no heroine is selected: no sound plays and the configured alpha is used.
void RefreshAffectionDisplay(Interpreter& cs) { AffectionDisplay(cs, "0"); }

// The markSeen and musicHeard hooks go through LiveScript, so during a replay they write to the
// story's record. redrawAffection uses Engine().script, which is the sandbox while a replay runs.
void RegisterExtrasCommands() {
    RegisterCommands(kExtrasCommands);
    // a load with Save/Recall on plays the "recall" scene
    SetRecallReplay([](Interpreter& cs, const char* name) {
        ReplayRun(cs, name, 0, true);
        return true;
    });
    scene::Callbacks().markSeen = [](const std::string& name) {
        if (Interpreter* cs = LiveScript()) MarkSeen(*cs, name);
    };
    sound::Hooks().musicHeard = [](const char* name) {
        if (Interpreter* cs = LiveScript(); cs && name) MarkSeen(*cs, name);
    };
    MsgHooks().redrawAffection = [] {
        if (Interpreter* cs = Engine().script) RefreshAffectionDisplay(*cs);
    };
}

}  // namespace lumeno::flow
