// Jumps between choices.
#include "engine/flow/choice_jumps.h"

#include <string>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/flow/save_data.h"
#include "engine/records/file_io.h"
#include "engine/records/read_record.h"
#include "engine/records/state_record.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/resources/file.h"
#include "engine/script/interpreter.h"
#include "engine/text/message.h"
#include "platform/dialog.h"

namespace lumeno::flow {

namespace {

// Save slot that both the jump ahead and an asked return write before they leave the current
// place.
constexpr int kJumpSlot = kBeforeJumpSlot;


bool Confirmed(const char* question) {
    // With the JumpYesNo setting off, every asked jump goes ahead without a question; otherwise
    // only a Yes answer from the message box lets it start.
    if (!Settings().Select.JumpYesNo) return true;
    return platform::MessageBox(Msg(question), kVersionCaption, platform::MsgButtons::YesNo,
                                platform::MsgIcon::Question, 1) == platform::MsgResult::Yes;
}

// The reserved saves are kept only in story play.
void SaveReserved(Interpreter& cs, int slotNo) {
    // Nothing is written without a tracked script and a state. A failed write is reported by file
    // name, but the caller still goes on with its jump.
    if (cs.TrackedScript && cs.state && !cs.state->WriteFile(SaveFileName(slotNo)))
        records::ReportWriteFailure(SaveFileName(slotNo), true);
}

// The jump or return cover in slot 297, shown for one frame before the work starts.
void ShowCover(Interpreter& cs, const char* name) {
    Sprite* s = SpriteAt(slot::kCover);
    if (!s) return;
    std::string path = std::string("cg\\") + name + ".bmp";
    // A .bmp cover is tried first and a .psd second; if neither exists or the load fails, the
    // cover sprite is left as it was.
    if (!cs.FileExists(path.c_str(), true)) path = std::string("cg\\") + name + ".psd";
    if (cs.FileExists(path.c_str(), true) && s->LoadPicture(path.c_str(), 0)) {
        s->SetPosition(0, 0);
        s->SetAlpha(255);
        s->SetVisible(1);
    }
    // The frame runs even when no picture loaded, so the caller's work starts one frame later in
    // every case.
    cs.Frame();
}

bool FileThere(const std::string& name) {
    FileHandle f;
    return f.Open(name.c_str(), kOpenRead);
}

}  // namespace

bool JumpToNextChoice(Interpreter& cs, bool ask) {
    if (ask) {
        if (!Confirmed("選択肢ジャンプしますか？")) return false;
        // Only a confirmed jump resets the debug line target to zero; the menu path leaves it.
        Runtime().debugLineTarget = 0;
    }
    if (!MessageWindowShown()) return false;
    for (int n : {48, 49})
        if (Sprite* s = SpriteAt(n)) s->SetVisible(0);
    SaveReserved(cs, kJumpSlot);
    // Record-only play lasts from here until LeaveRecordOnlyMode, which Select calls unless the
    // choice is picked automatically.
    cs.recordOnly = true;
    ShowCover(cs, "_Skip");
    return true;
}

bool ReturnToLastChoice(Interpreter& cs, bool ask) {
    if (ask) {
        if (!Confirmed("選択肢ジャンプしますか？")) return false;
        // The save is written before the window and save-file checks below, so it is made even
        // when the return is then refused.
        SaveReserved(cs, kJumpSlot);
    }
    // The return needs the message window on screen and a save under the last-choice slot's name.
    if (!MessageWindowShown() || !FileThere(SaveFileName(kLastChoiceSlot))) return false;
    cs.ReturnToLastChoiceRequest = true;
    ShowCover(cs, "_Return");
    return true;
}

void LeaveRecordOnlyMode(Interpreter& cs) {
    // Returning early here lets Select call this on every choice without checking the mode itself.
    if (!cs.recordOnly) return;
    cs.recordOnly = false;
    if (Sprite* s = SpriteAt(slot::kCover)) s->Clear();
    setAutoMode(false);
    setSkipMode(false);
    RebuildFromRecord(cs);
}

}  // namespace lumeno::flow
