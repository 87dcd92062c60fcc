// Waiting building blocks and the flow, timing and control commands.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/records/file_io.h"
#include "engine/records/layer_record.h"
#include "engine/records/log_ring.h"
#include "engine/records/name_list.h"
#include "engine/records/read_record.h"
#include "engine/render/sprite_slots.h"
#include "engine/resources/system_error.h"
#include "engine/script/commands.h"
#include "engine/script/frame_driver.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "platform/events.h"
#include "platform/host.h"
#include "platform/video.h"

using lumeno::Msg;

// One body each, in the frame driver.
bool Interpreter::Pump() { return lumeno::Frames().Pump(*this); }
bool Interpreter::Frame() { return lumeno::Frames().Frame(*this); }

// A decide press is consumed whether or not it ends the wait. It sets variable C to 1 and stops
// auto and skip modes; Effect.ClickCancel then decides the result.
bool Interpreter::ClickedDuringWait() {
    using namespace lumeno;
    if (!(InputEvents & InDecide)) return false;
    InputConsumeAll();
    if (state) state->SetVarOf('C', 1);
    setAutoMode(false);
    setSkipMode(false);
    return Settings().Effect.ClickCancel;
}

// The fast key is checked first, so a held fast key ends the wait without consuming a pending
// click. Skip mode always ends it; auto mode ends it only with Skip.Effect.
bool Interpreter::CutShort() {
    using namespace lumeno;
    if (InputHeld & InFast) return true;
    if (ClickedDuringWait()) return true;
    if (skipMode()) return true;
    return autoMode() && Settings().Skip.Effect;
}

// Durations are seconds: "1.5" waits 1500 ms. A value without a point goes through Evaluate, so
// "2" or a variable work, and is then multiplied by 1000. The parameter is read before any early
// return, so pos always moves past it.
bool Interpreter::Wait(bool skippable, bool textGiven, const char* givenText, bool timerMode) {
    using namespace lumeno;
    std::string param;
    if (textGiven) {
        param = givenText ? givenText : "";
    } else {
        SkipCommandWord();
        param = ReadParam();
    }
    // In record-only replay a skippable wait is dropped. A non-skippable one first leaves
    // record-only, through the hook when one is set.
    if (recordOnly) {
        if (skippable) return true;
        if (Hooks().leaveRecordOnly) Hooks().leaveRecordOnly(*this);
        else recordOnly = false;
    }
    if (Settings().Effect.WaitCancel && skippable && !timerMode) return true;
    bool decimal = false;
    for (char c : param) {
        // A comma is reported, but the wait still runs on whatever strtod or Evaluate make of the
        // text.
        if (c == ',') ReportHere(Msg("不正な文字があります"), param.c_str());
        if (c == '.') decimal = true;
    }
    int64_t n;
    if (decimal) {
        // Fractional values clamp to the int32 range, and infinity or NaN become 0.
        double v = std::strtod(param.c_str(), nullptr) * 1000.0;
        if (!std::isfinite(v)) v = 0;
        if (v > 2147483647.0) v = 2147483647.0;
        if (v < -2147483648.0) v = -2147483648.0;
        n = static_cast<int64_t>(v);
    } else {
        n = static_cast<int64_t>(Evaluate(param.c_str())) * 1000;
    }
    bool capture = Frames().CaptureMode();
    int64_t frames = capture ? static_cast<int64_t>(static_cast<double>(n) * 0.060002398777539) : 0;
    if (Hooks().instantWaits) return true;
    auto& e = Engine();
    const int64_t start = platform::TimeGetTime();
    // A failing Pump or Frame ends with false. A title request ends the wait with true.
    while (!e.closing) {
        if (!Pump()) return false;
        if (skippable && CutShort()) break;
        if (e.titleRequested) return true;
        if (!Frame()) return false;
        int64_t now = platform::TimeGetTime();
        // Timer mode counts from the timerBase set by timer_reset. After timer_reset, "timer_wait
        // 5" ends 5000 ms after the reset however long the script took in between, and ends at
        // once if that moment has passed.
        if (timerMode) {
            if (now >= static_cast<int64_t>(timerBase) + n) break;
        } else if (capture) {
            if (--frames <= 0) break;
        } else if (now >= start + n) {
            break;
        }
    }
    return true;
}

bool Interpreter::CmdGoto() {
    SkipCommandWord();
    std::string label = ReadParam();
    // The label is read first, so pos still moves past it when no jump is made.
    if (lumeno::Runtime().branchIgnore) return true;
    // A jump restores the stored position and line. A missing label leaves pos at the end of the
    // text before reporting.
    if (labelsValid_) {
        auto it = labels_.find(label);
        if (it != labels_.end()) {
            pos = it->second.pos;
            line = it->second.line;
            column = 0;
            return true;
        }
        pos = size;
    } else {
        // Words are taken from everywhere, comments and message text included.
        pos = 1;
        line = 1;
        std::string want = "@" + label;
        for (;;) {
            bool quoted = PeekTokenImpl(token, kLineSize, true, nullptr);
            size_t len = std::strlen(token);
            if (len == 0 && !quoted) break;
            pos += static_cast<int32_t>(len);
            if (want == token) return true;
        }
    }
    ReportHere(Msg("ラベルが見つからない"), label.c_str());
    return false;
}

// kaisouWord is true only for change_kaisou. A plain change with TrackedScript 0 ends record-only,
// releases the cover sprite and returns false. Otherwise scr\name.scr is loaded into the same
// record and its name stored. A missing file, or ignored branches, return true so the current
// script goes on.
bool Interpreter::CmdChange(bool kaisouWord) {
    SkipCommandWord();
    std::string name = ReadParam();
    auto& hooks = lumeno::Hooks();
    if (!kaisouWord && TrackedScript == 0) {
        recordOnly = false;
        if (hooks.releaseSprite) hooks.releaseSprite(lumeno::slot::kCover);
        return false;
    }
    char path[128];
    std::snprintf(path, sizeof path, "scr\\%s.scr", name.c_str());
    if (!FileExists(path, false) || lumeno::Runtime().branchIgnore) return true;
    lumeno::GameState* record = state;
    if (!Load(path, record, TrackedScript)) return false;
    record->SetScriptName(name.c_str());
    return true;
}

// Resets the record, clears the title request, then clears sprites and sounds before loading _Open
// with tracked value 1. Returns false without a state or when the load fails.
bool Interpreter::ReturnToTitle() {
    auto& hooks = lumeno::Hooks();
    if (!state) return false;
    state->Create();
    lumeno::Engine().titleRequested = false;
    if (hooks.clearSpritesAndSounds) hooks.clearSpritesAndSounds();
    lumeno::GameState* record = state;
    if (!Load("scr\\_Open.scr", record, 1)) return false;
    record->SetScriptName("_Open");
    return true;
}

// Choice auto-pick, auto, skip and record-only are all ended before the TrackedScript check, so a
// refused title still leaves them off. The refusal only reports. Unlike ReturnToTitle, sprites are
// cleared after the load and titleRequested is untouched.
bool Interpreter::CmdTitle() {
    using namespace lumeno;
    SkipCommandWord();
    auto& rt = Runtime();
    if (rt.branchIgnore) return true;
    rt.autoPickChoice = false;
    if (Hooks().autoPickChoiceOff) Hooks().autoPickChoiceOff();
    setAutoMode(false);
    setSkipMode(false);
    recordOnly = false;
    if (TrackedScript == 0) {
        ReportHere(Msg("Ｔｏｐスクリプトでは無いので title コマンドは使えません"));
        return true;
    }
    state->Create();
    GameState* record = state;
    if (!Load("scr\\_Open.scr", record, 1)) return false;
    record->SetScriptName("_Open");
    if (Hooks().clearSpritesAndSounds) Hooks().clearSpritesAndSounds();
    return true;
}

namespace lumeno::detail {

bool CmdRandom(Interpreter& cs);
bool CmdParamCalc(Interpreter& cs);

namespace {

bool Random(Interpreter& cs, const CommandArgs&) { return CmdRandom(cs); }
bool ParamCalc(Interpreter& cs, const CommandArgs&) { return CmdParamCalc(cs); }
bool Break(Interpreter& cs, const CommandArgs&) { return cs.CmdBreak(); }
bool Goto(Interpreter& cs, const CommandArgs&) { return cs.CmdGoto(); }
// The row default 1 for "change" gives kaisouWord false; 0 for "change_kaisou" gives true.
bool Change(Interpreter& cs, const CommandArgs& a) { return cs.CmdChange(a.Num(0) == 0); }
bool Title(Interpreter& cs, const CommandArgs&) { return cs.CmdTitle(); }
// Num(0) is skippable, Num(1) is text given (0 in every row, so the parameter comes from the
// script), and Num(3) is timer mode. So "wait" is skippable, "sleep" is not, and "timer_wait" is
// skippable and timed from timerBase.
bool WaitWord(Interpreter& cs, const CommandArgs& a) {
    return cs.Wait(a.Num(0) != 0, a.Num(1) != 0, nullptr, a.Num(3) != 0);
}

// Used for words with nothing to do here: only the command word is consumed.
bool Skip(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    return true;
}

bool TimerReset(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    cs.timerBase = platform::TimeGetTime();
    return true;
}

bool TimerGet(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    // Whole seconds, truncated: 2999 ms gives 2.
    uint32_t secs = (platform::TimeGetTime() - cs.timerBase) / 1000u;
    cs.state->SetVarOf('A', static_cast<int32_t>(secs));
    return true;
}

// Presents frames until the busy hook reports idle or is absent, or the wait is cut short, then
// finishes the layers. A close or title return leaves without finishing, and record-only replay
// does nothing.
bool AllWait(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    if (cs.recordOnly) return true;
    auto& hooks = Hooks();
    for (;;) {
        if (FrameIdle(cs, true, true)) return true;
        if (cs.CutShort()) break;
        if (!(hooks.layersBusy && hooks.layersBusy())) break;
    }
    if (hooks.layersFinish) hooks.layersFinish();
    return true;
}

bool Define(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    std::string name = cs.ReadParam();
    std::string value = cs.ReadParam();
    // A failed Add is reported and the script continues.
    if (!DefinedWords().Add(name, value)) cs.ReportHere(Msg("これ以上登録できない"));
    return true;
}

bool DefCg(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    std::string key = cs.ReadParam();
    std::string value = cs.ReadParam();
    if (!CgRegistry().Add(key, value)) cs.ReportHere(Msg("これ以上登録できない"));
    return true;
}

bool FlagUpdate(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    // told once per run: a script may run this word at every scene
    if (!cs.state->WriteFile(SaveFileName(0))) records::ReportWriteFailure(SaveFileName(0), true);
    return true;
}

// A damaged or old flag store is told once per run, and moved aside so that it is neither taken
// over nor written back over by the next flag_update.
void SetAsideDamagedStore(const std::string& name, GameState::ReadResult result) {
    static std::set<std::string> told;
    const std::string aside = records::SetAsideDamaged(name);
    // moved aside, it cannot come again; left in place, it would at every flag_load
    if (aside.empty() && !told.insert(name).second) return;
    const char* what = result == GameState::ReadResult::OldVersion      ? Msg("セーブデータのバージョンが違います")
                       : result == GameState::ReadResult::OtherEncoding ? Msg("セーブデータの文字コードがこのゲームと違います")
                                                                        : Msg("セーブデータが壊れています");
    std::string detail = name;
    detail += aside.empty() ? std::string(Msg("。初期状態で続けます")) : " -> " + aside + Msg("に移して、初期状態で続けます");
    SystemError("SCRIPT", result == GameState::ReadResult::OldVersion ? 4236 : 4229, what, detail.c_str());
}

// Takes over the global flags and engine bytes of a slot; the game's own memory starts afresh. Only
// a whole record of this engine's version is taken over; a missing or damaged one leaves the live
// record's flags as they are.
bool FlagLoad(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int32_t n = cs.ReadNumber();
    GameState& s = *cs.state;
    static GameState loaded;  // a megabyte kept for every flag_load
    const std::string name = SaveFileName(n);
    switch (GameState::ReadResult r = loaded.ReadChecked(name)) {
        case GameState::ReadResult::Ok: std::memcpy(s.data(), loaded.data(), state::kSize); break;
        case GameState::ReadResult::Missing: break;
        case GameState::ReadResult::Damaged:
        case GameState::ReadResult::OtherEncoding:
        case GameState::ReadResult::OldVersion: SetAsideDamagedStore(name, r); break;
    }
    std::memset(s.data() + state::kVariables, 0, state::kGlobalFlags - state::kVariables);
    s.SetScriptName("_Open");
    WriteLogRing(s, LogRing{});
    for (int i = 0; i < state::kLayerCount; ++i) LayerRecord(s, i).SetImage("");
    return true;
}

bool SetReadMode(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    // Only the low 8 bits are kept, so 256 stores 0.
    cs.state->PutU8(state::kReadSuspend, static_cast<uint8_t>(cs.ReadNumber()));
    return true;
}

bool KaisouEnd(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    // Returns false when TrackedScript is 0, as a plain change does.
    return cs.TrackedScript != 0;
}

using namespace fix;

// The interpreter's own words, and those of the records it keeps.
constexpr CommandRow kFlowCommands[] = {
    {"random", {}, "s", K, Random},
    {"param_calc", {}, "", K, ParamCalc},
    {"break", {}, "", K, Break},
    {"goto", {}, "s", K, Goto},
    {"change", {I(1)}, "s", K, Change},
    {"change_kaisou", {I(0)}, "s", K, Change},
    {"title", {}, "", K, Title},
    {"wait", {I(1), I(0), I(0), I(0)}, "s", K, WaitWord},
    {"sleep", {I(0), I(0), I(0), I(0)}, "s", K, WaitWord},
    {"timer_wait", {I(1), I(0), I(0), I(1)}, "s", K, WaitWord},
    {"timer_reset", {}, "", K, TimerReset},
    {"timer_get", {}, "", K, TimerGet},
    {"all_wait", {I(0)}, "", K, AllWait},
    {"minigame", {}, "", K, Skip},
    {"define", {}, "ss", K, Define},
    {"def_cg", {}, "ss", K, DefCg},
    {"flag_update", {I(1)}, "", K, FlagUpdate},
    {"flag_load", {}, "s", K, FlagLoad},
    {"set_read_mode", {}, "s", K, SetReadMode},
    {"kaisou_end", {}, "", K, KaisouEnd},
    {"map", {}, "", K, Skip},
    {"char_sel", {}, "", K, Skip},
    {"\\n", {}, "", K, Skip},
    {"\\i", {}, "", K, Skip},
    {"\\k", {}, "", K, Skip},
};

}  // namespace

// Each row's third field holds one 's' per parameter its handler reads.
void RegisterFlowCommands() { RegisterCommands(kFlowCommands); }

}  // namespace lumeno::detail
