// The click wait of `ret`, `ret_noskip` and `key`: the return icon, the icon bar and the wait loop.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/audio/sound_device.h"
#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/records/name_list.h"
#include "engine/records/read_record.h"
#include "engine/render/display_device.h"
#include "engine/render/sprite.h"
#include "engine/script/frame_driver.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "engine/text/message.h"
#include "engine/text/message_parts.h"
#include "platform/host.h"
#include "platform/video.h"

namespace lumeno {

using msgparts::ApplyVisibilitySettings;
using msgparts::State;

namespace {

// ----- return icon and icon bar -----------------------------------------------------------------

struct WaitState {
    int iconX = 0, iconY = 0;
    // Reset at the start of each wait. With a `RetPosi` other than 0 or 1, only the first show of
    // a wait moves the icon to the fixed spot.
    bool iconPlaced = false;
};
WaitState& Wait() {
    static WaitState w;
    return w;
}

// In auto or skip mode the mode's icon is loaded, unless that same icon is already loaded and
// visible, and the voice is disarmed. Otherwise the normal icon, or the auto icon when `AutoClick`
// is on and a voice plays, is loaded hidden and stopped until `ShowReturnIcon`. `voiceArmed` lets
// the wait end when that voice stops.
void PrepareReturnIcon(Interpreter& cs) {
    auto& m = Message();
    Sprite* s = SpriteAt(slot::kReturnIcon);
    m.voiceArmed = false;
    if (!s) return;
    const char* name = nullptr;
    if (autoMode()) name = "cg\\_RetAuto.psd";
    else if (skipMode()) name = "cg\\_RetSkip.psd";
    if (name) {
        if (!(s->IsLoaded() && s->IsVisible() && EqualsNoCase(s->GetName(), name)) && cs.FileExists(name, true)) {
            s->LoadPicture(name, 1);
        }
        return;
    }
    bool autoClick = Settings().Voice.AutoClick && VoicePlaying();
    name = autoClick ? "cg\\_RetAuto.psd" : "cg\\_Ret.psd";
    if (cs.FileExists(name, true) && s->LoadPicture(name, 1)) {
        s->SetFrameDelay(4);
        s->SetAnimationStopped(1);
        s->SetVisible(0);
    }
    m.voiceArmed = autoClick;
}

void ShowReturnIcon() {
    Sprite* s = SpriteAt(slot::kReturnIcon);
    if (!s || !s->IsLoaded()) return;
    auto& m = Message();
    GameState* st = State();
    int d0 = ActiveWindow(0), d1 = ActiveWindow(1);
    // Worked example: d0 = 172 gives fx = 950, while d0 = 100 gives fx = 898. The e-position
    // follows the text cursor.
    int fx = d0 + (d0 == 172 ? 778 : 798), fy = d1 + 143;
    int ex = m.cursorX, ey = d1 + m.cursorY;
    bool novel = st && st->U8(state::kNovelMode);
    switch (Settings().Message.RetPosi) {
        case 0: s->SetPosition(ex, ey); break;
        case 1: novel ? s->SetPosition(ex, ey) : s->SetPosition(fx, fy); break;
        default:
            if (!Wait().iconPlaced) s->SetPosition(fx, fy);
            break;
    }
    Wait().iconPlaced = true;
    s->SetVisible(!m.hidden);
    s->SetAnimationStopped(VoicePlaying() ? 1 : 0);
}

void HideReturnIcon() {
    if (Sprite* s = SpriteAt(slot::kReturnIcon)) s->SetVisible(0);
}

// An icon that is not wanted, or whose file is missing, is cleared so one from an earlier wait
// does not linger. A failed load leaves the sprite as it was.
void LoadIcon(Interpreter& cs, int slot, const char* path, bool wanted, int x, int y, bool visible) {
    Sprite* s = SpriteAt(slot);
    if (!s) return;
    if (!wanted || !cs.FileExists(path, true)) {
        s->Clear();
        return;
    }
    if (!s->LoadPicture(path, 0)) return;
    s->SetPosition(x, y);
    s->SetAnimationStopped(1);
    s->SetFrame(0);
    s->SetVisible(visible && !Message().hidden);
}

// Slots 5 to 14 are the voices. A negative fade step also makes `VoicePlaying` stop counting that
// buffer.
void FadeVoices() {
    auto& e = Engine();
    for (int k = 5; k <= 14; ++k) {
        SoundBuffer* b = e.sounds[k];
        if (b && b->IsLoaded() && b->IsPlaying()) b->StartFade(Settings().Volume.Voice, -20);
    }
}

}  // namespace

// Back and Description share one anchor and all other icons share another. Load and Save need a
// tracked script with read marking active, and Exit appears only without one.
// `ApplyVisibilitySettings` runs last so its settings override the visibility set here.
void ShowIconBar(Interpreter& cs) {
    GameState* st = cs.state;
    if (!st) return;
    int d0 = ActiveWindow(0), d1 = ActiveWindow(1);
    int bx = d0 - 81, by = d1 - 393;
    int ix = d0 + 96, iy = d1 + 184;
    bool tracked = cs.TrackedScript != 0;
    bool marking = st->U8(state::kReadSuspend) == 0;
    bool backlog = st->GetI32(state::kBacklogCount) > 0;
    bool canReturn = MsgHooks().canReturnToChoice ? MsgHooks().canReturnToChoice() : false;
    LoadIcon(cs, slot::kIconBack, "cg\\_iBack.psd", true, bx, by, true);
    LoadIcon(cs, slot::kIconLog, "cg\\_iLog.psd", true, ix, iy, backlog);
    LoadIcon(cs, slot::kIconLoad, "cg\\_iLoad.psd", tracked && marking, ix, iy, true);
    LoadIcon(cs, slot::kIconSave, "cg\\_iSave.psd", tracked && marking, ix, iy, true);
    LoadIcon(cs, slot::kIconPreviousChoice, "cg\\_iPrevSel.psd", tracked, ix, iy, canReturn);
    LoadIcon(cs, slot::kIconNextChoice, "cg\\_iNextSel.psd", tracked, ix, iy, true);
    LoadIcon(cs, slot::kIconSkip, "cg\\_iSkip.psd", true, ix, iy, true);
    LoadIcon(cs, slot::kIconAuto, "cg\\_iAuto.psd", true, ix, iy, true);
    LoadIcon(cs, slot::kIconOption, "cg\\_iOption.psd", true, ix, iy, true);
    LoadIcon(cs, slot::kIconExit, "cg\\_iExit.psd", !tracked, ix, iy, true);
    LoadIcon(cs, slot::kIconHide, "cg\\_iHide.psd", true, ix, iy, true);
    LoadIcon(cs, slot::kIconDescription, "cg\\_iMessage.psd", true, bx, by, false);
    ApplyVisibilitySettings();
}

bool VoicePlaying() {
    auto& e = Engine();
    for (int k = 5; k <= 14; ++k) {
        SoundBuffer* b = e.sounds[k];
        if (b && b->IsLoaded() && b->IsPlaying() && b->GetFadeStep() >= 0) return true;
    }
    return false;
}

// Returns false only when a menu was requested during the wait, and true otherwise. With `autoRet`
// it returns at once, after the command word has been skipped.
bool ClickWait(Interpreter& cs, bool skippable, bool endsPage) {
    cs.SkipCommandWord();
    auto& m = Message();
    if (m.autoRet) return true;
    auto& e = Engine();
    GameState* st = cs.state;
    const bool isKey = !endsPage;
    if (st) ReadList().isRead(cs.ReadScriptName, st->GetI32(state::kReadUnit), true);
    auto leave = [&] {
        if (Hooks().leaveRecordOnly) Hooks().leaveRecordOnly(cs);
        else cs.recordOnly = false;
    };
    // In record-only mode a decide or cancel input ends that mode. A non-skippable wait also ends
    // it, unless a debug line target is set, in which case reaching that line clears the target
    // and ends it. Once the mode is left, the interactive wait below runs in this same call.
    if (cs.recordOnly) {
        auto& rt = Runtime();
        if (InputEvents & (InDecide | InCancel)) {
            InputConsumeAll();
            leave();
        } else if (!skippable && rt.debugLineTarget == 0) {
            leave();
        } else if (rt.debugLineTarget != 0 && cs.line >= rt.debugLineTarget) {
            rt.debugLineTarget = 0;
            if (MsgHooks().clearJumpField) MsgHooks().clearJumpField();
            leave();
        }
    } else if (!skippable) {
        setAutoMode(false);
        setSkipMode(false);
    }
    if (MsgHooks().addToBacklog) MsgHooks().addToBacklog(cs);
    bool recalled = false;
    if (!cs.recordOnly) {
        if (MsgHooks().enableWaitMenus) MsgHooks().enableWaitMenus(true);
        ShowIconBar(cs);
        PrepareReturnIcon(cs);
        // Reset after `PrepareReturnIcon` and before the first `ShowReturnIcon` of this wait.
        Wait().iconPlaced = false;
        const uint32_t t0 = platform::TimeGetTime();
        // In auto mode this restarts on each frame a voice plays, unless `Skip.Voice` is set, so
        // the auto delay counts from the voice's end.
        uint32_t voiceTimer = t0;
        bool iconShown = false;
        for (;;) {
            if (FrameIdle(cs, false, true)) {
                if (MsgHooks().enableWaitMenus) MsgHooks().enableWaitMenus(false);
                return true;
            }
            if (e.menuRequested) {
                e.menuRequested = false;
                if (MsgHooks().enableWaitMenus) MsgHooks().enableWaitMenus(false);
                return false;
            }
            // While the window is inactive, the loop sleeps and re-prepares the icon, which
            // disarms the voice. The icon is shown again once the window is active.
            if (!platform::AppActive() && !Settings().System.NoActive) {
                platform::SleepMs(100);
                m.voiceArmed = false;
                PrepareReturnIcon(cs);
                iconShown = false;
                continue;
            }
            if ((InputHeld & InFast) && m.inGame && skippable) {
                if (e.display) e.display->SetPan(e.display->GetPanTarget());
                break;
            }
            if (!m.inGame) {
                setAutoMode(false);
                setSkipMode(false);
                m.voiceArmed = false;
                HideReturnIcon();
                iconShown = false;
            }
            if (m.voiceArmed && !autoMode() && !VoicePlaying()) break;
            const uint32_t now = platform::TimeGetTime();
            // A decide click in auto or skip mode stops both modes and returns true, so that frame
            // does not end the wait. It is called only where `st` is non-null.
            auto clickEndsMode = [&] {
                if (!(InputEvents & InDecide)) return false;
                InputConsumeAll();
                st->SetVarOf('C', 1);
                setAutoMode(false);
                setSkipMode(false);
                if (Settings().Effect.ClickCancel) PrepareReturnIcon(cs);
                return true;
            };
            if (skipMode() && st) {
                // Skip ends the wait after `Skip2.Wait` × 4 ticks, e.g. 25 gives 100. The unsigned
                // subtraction stays right across a timer wrap.
                if (!clickEndsMode() && skipMode() && now - t0 >= uint32_t(Settings().Skip2.Wait) * 4u) break;
            }
            if (autoMode() && skippable && st) {
                if (!clickEndsMode()) {
                    auto& sk = Settings().Skip;
                    // A `WaitPre` below 5 caps the wait at `WaitPre` × 1000 + 1000 ticks, e.g. 2
                    // gives 3000. The voice-relative limit is `Wait` × 19 ticks, e.g. 50 gives
                    // 950.
                    if (sk.WaitPre < 5 && now - t0 >= uint32_t(sk.WaitPre * 1000 + 1000)) break;
                    if (!sk.Voice && VoicePlaying()) voiceTimer = now;
                    if (now - voiceTimer >= uint32_t(sk.Wait) * 19u) break;
                }
            }
            StepCode code = Frames().SystemInputStep(cs, false);
            if (code == StepCode::Loaded) {
                if (MsgHooks().enableWaitMenus) MsgHooks().enableWaitMenus(false);
                return true;
            }
            if (code == StepCode::Advance) {
                InputConsumeAll();
                break;
            }
            if (code == StepCode::Recalled) {
                // A recall skips the voice fade and the state clean-up after the loop.
                recalled = true;
                break;
            }
            cs.Frame();
            // The icon first appears on a frame whose input step was neither handled nor a hover
            // change.
            if (!iconShown && code != StepCode::Handled && code != StepCode::HoverChanged) {
                ShowReturnIcon();
                iconShown = true;
            } else if (iconShown) {
                Sprite* icon = SpriteAt(slot::kReturnIcon);
                // a mode switched on during the wait released the icon: it comes back as the mode's
                if (icon && !icon->IsLoaded() && (autoMode() || skipMode())) {
                    PrepareReturnIcon(cs);
                    ShowReturnIcon();
                }
                // the icon animates only while no voice plays
                if (icon && icon->IsLoaded()) icon->SetAnimationStopped(VoicePlaying() ? 1 : 0);
            }
            // A `key` wait in novel page mode ends after a single frame.
            if (isKey && Settings().Novel.NovelPage) break;
        }
        if (MsgHooks().enableWaitMenus) MsgHooks().enableWaitMenus(false);
        if (!Settings().Voice.Next && !recalled) FadeVoices();
        // In auto or skip mode the icon stays for the next wait.
        if (!(autoMode() || skipMode())) HideReturnIcon();
        if (MsgHooks().redrawAffection) MsgHooks().redrawAffection();
        cs.Frame();
    }
    if (!recalled && st) {
        // only the non-looping effects are forgotten: a loaded game must not replay a finished one
        st->ForgetOneShotEffects();
        st->PutText(state::kVoiceName, 64, "");
        // Only `ret` and `ret_noskip` begin a new page; `key` keeps the page text.
        if (endsPage) {
            m.newPage = true;
            m.page.clear();
        }
    }
    return true;
}

}  // namespace lumeno
