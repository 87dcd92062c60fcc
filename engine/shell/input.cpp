// Input of the main window: keys, mouse buttons, the wheel, menu commands, screenshots, and the
// per-frame steps of the waiting loops.
#include "engine/shell/input.h"

#include "engine/sound/sound_tables.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "engine/audio/sound_device.h"
#include "engine/common/engine.h"
#include "engine/common/gameconfig.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/flow/backlog.h"
#include "engine/flow/choice_jumps.h"
#include "engine/flow/save_data.h"
#include "engine/flow/save_screen.h"
#include "engine/flow/option_screen.h"
#include "engine/flow/screen_parts.h"
#include "engine/flow/title_menu.h"
#include "engine/records/read_record.h"
#include "engine/render/display_device.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/resources/file.h"
#include "engine/text/layout.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "engine/shell/engine_objects.h"
#include "engine/shell/frame_driver.h"
#include "engine/shell/main_window.h"
#include "engine/shell/options_dialog.h"
#include "engine/shell/pad.h"
#include "engine/sound/sound_commands.h"
#include "platform/bmp.h"
#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/file.h"
#include "platform/host.h"
#include "platform/pad.h"
#include "platform/shell.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "platform/video.h"

namespace lumeno {

using platform::Sj;
namespace vk = platform;

// There is one input context for the program, created on first use. The key handler reads its
// dialog callbacks and its view-menu flag from here.
InputContext& Input() {
    static InputContext c;
    return c;
}

namespace {

// Per-frame state of SystemInputStep. hovered is the icon under the pointer: -1 means none, and -2
// is set after a decide advances so the next frame always counts as a hover change. The drag
// fields hold where a press on the window began.
struct StepState {
    int hovered = -1;
    bool dragging = false;
    int dragX = 0, dragY = 0;
    uint8_t savedScreen[200] = {};  // visibility of slots 130..329 while the window is hidden
};
StepState& Step() {
    static StepState s;
    return s;
}

Interpreter* Script() { return Engine().script; }

// Returns false when no interpreter exists yet.
bool AwaitingInput() {
    Interpreter* cs = Script();
    return cs && cs->AwaitingInput;
}

// Enter, Esc and Space: 0 decides, anything else cancels.
uint32_t ConfiguredBit(int setting) { return setting == 0 ? InDecide : InCancel; }

// Shift turns Up and Down into choice jumps and F1 and F2 into quick load and quick save. Enter,
// Esc and Space follow the key settings. An unmapped key gives 0, which lets FormKeyDown go on to
// its letter commands.
uint32_t KeyBit(int key, bool shift) {
    auto& k = Settings().Key;
    switch (key) {
        case vk::VK_LEFT: return InLeft;
        case vk::VK_RIGHT: return InRight;
        case vk::VK_UP: return shift ? InLastChoice : InUp;
        case vk::VK_DOWN: return shift ? InNextChoice : InDown;
        case vk::VK_F1: return shift ? InQuickLoad : InLoadScreen;
        case vk::VK_F2: return shift ? InQuickSave : InSaveScreen;
        case vk::VK_RETURN: return ConfiguredBit(k.Enter);
        case vk::VK_ESCAPE: return ConfiguredBit(k.Esc);
        case vk::VK_SPACE: return ConfiguredBit(k.Space);
        case vk::VK_PRIOR: return InLogUp;
        case vk::VK_NEXT: return InLogDown;
        case vk::VK_END: return InEnd;
        case vk::VK_HOME: return InHome;
        default: return 0;
    }
}

void FormKeyDown(const platform::Event& ev) {
    auto& in = Input();
    bool shift = platform::KeyHeld(vk::VK_SHIFT);
    // Alt+Enter switches between window and full screen only when the view menu is visible, but it
    // is consumed either way. displayToggled records the switch in the engine.
    if (ev.key == vk::VK_RETURN && (ev.alt || platform::KeyHeld(vk::VK_MENU))) {
        if (!in.viewMenuVisible) return;
        if (MainWindow* form = ActiveMainForm()) form->ToggleDisplay();
        else platform::SetFullscreen(!platform::IsFullscreen());
        Engine().displayToggled = true;
        return;
    }
    // A mapped key is pressed here and handling ends, so the letter commands below never see it.
    if (uint32_t bit = KeyBit(ev.key, shift)) {
        InputPress(bit, true);
        return;
    }
    Interpreter* cs = Script();
    switch (ev.key) {
        case 'O':
            if (!Engine().optionScreenRunning && in.showOptionsDialog) in.showOptionsDialog();
            return;
        case 'R':
            // only while its menu item is offered, with slot 600 there, and the page is shown
            if (cs && flow::JumpMenu(flow::JumpItem::CmReturn).enabled && MessageWindowShown()) {
                // The return is requested only when the before-jump save file opens for reading,
                // so a missing slot does nothing.
                FileHandle f;
                if (f.Open(SaveFileName(flow::kBeforeJumpSlot).c_str(), kOpenRead)) cs->ReturnBeforeJumpRequest = true;
            }
            return;
        case 'T': MnTitleClick(); return;
        case 'X': MnExitClick(); return;
        default: break;
    }
    // In debug mode only the letters in kDebugKeys reach the debug handler. Any other key falls
    // through to the screenshot check.
    if (Engine().debugMode && in.debugKey) {
        static const char kDebugKeys[] = "BCDEFJMNPV";
        for (const char* p = kDebugKeys; *p; ++p)
            if (ev.key == *p) {
                in.debugKey(ev.key);
                return;
            }
    }
    // S takes a screenshot only once an interpreter exists, and the returned file name is ignored.
    if (ev.key == 'S' && cs) TakeScreenshot();
}

void FormKeyUp(const platform::Event& ev) {
    bool shift = platform::KeyHeld(vk::VK_SHIFT);
    uint32_t bit = KeyBit(ev.key, shift);
    // A key released after Shift changed still lets go of both of its bits.
    if (ev.key == vk::VK_UP) bit = InUp | InLastChoice;
    else if (ev.key == vk::VK_DOWN) bit = InDown | InNextChoice;
    else if (ev.key == vk::VK_F1) bit = InLoadScreen | InQuickLoad;
    else if (ev.key == vk::VK_F2) bit = InSaveScreen | InQuickSave;
    if (bit) InputReleaseHeld(bit);
}

// Mode 0 scrolls the log, with a positive direction scrolling up. Mode 1 changes the master volume
// by 25 per notch, clamped to 0..255: for example, 240 plus one notch up gives 255. Any other mode
// does nothing.
void FormMouseWheel(int direction) {
    bool shift = platform::KeyHeld(vk::VK_SHIFT);
    int mode = shift ? Settings().Wheel.ShiftUoDown : Settings().Wheel.UoDown;
    if (mode == 0) {
        InputPress(direction > 0 ? InLogUp : InLogDown, true);
    } else if (mode == 1) {
        if (SoundDevice* ds = Engine().soundDevice) {
            int v = ds->GetMasterVolume() + (direction > 0 ? 25 : -25);
            ds->SetMasterVolume(std::clamp(v, 0, 255));
        }
    }
}

// Button 1 releases decide and button 3 releases home; button 2 is handled in the middle branch.
void FormMouseUp(int button) {
    if (button == 1) {
        InputReleaseHeld(InDecide);
    } else if (button == 2) {
        // Where the popup opens (page-end waits included) it takes the click: a menu closed without a
        // choice leaves the page as it was, and an item does only what its shortcut does. Elsewhere
        // the release cancels outside a choice.
        const bool popup = FormContextPopup();
        // Without the popup, a cancel press is sent when no input is awaited, when the backlog or
        // save/load screen is open, or when the context-menu setting is off.
        if (!popup && (!AwaitingInput() || flow::Backlog().open || flow::SaveLoadScreen().open || !Settings().Key.Context))
            InputPress(InCancel, true);
        // Cancel is released in every case, so the held bit never stays set after the button is
        // up.
        InputReleaseHeld(InCancel);
        if (popup) OpenPopupMenu();
    } else if (button == 3) {
        InputReleaseHeld(InHome);
    }
}

}  // namespace

// Returns true for every event kind handled here. Any other kind goes to the pad handler, whose
// result is returned.
bool InputOnEvent(const platform::Event& ev) {
    using platform::Event;
    auto& e = Engine();
    switch (ev.type) {
        case Event::MouseMove:
            platform::SetPointerHidden(false);  // the mouse is back after the pad
            // While the options dialog is active, the pointer is parked at (kSceneWidth,
            // kSceneHeight), just past the scene's last column and row.
            if (Input().optionsDialogActive) {
                e.mouseX = kSceneWidth;
                e.mouseY = kSceneHeight;
            } else {
                e.mouseX = ev.x;
                e.mouseY = ev.y;
            }
            return true;
        // The position is updated before the bit is pressed, so decide or home belongs to the
        // place the click landed.
        case Event::MouseDown:
            e.mouseX = ev.x;
            e.mouseY = ev.y;
            if (platform::OverlayHasMouse()) return true;  // a click on the flag viewer is its own
            if (ev.key == 1) InputPress(InDecide, true);
            else if (ev.key == 3) InputPress(InHome, true);
            return true;
        case Event::MouseUp:
            FormMouseUp(ev.key);
            return true;
        case Event::Wheel:
            if (ev.wheel != 0) FormMouseWheel(ev.wheel);
            return true;
        case Event::KeyDown:
            if (platform::OverlayHasKeyboard()) return true;  // typed into the flag viewer
            FormKeyDown(ev);
            return true;
        case Event::KeyUp:
            FormKeyUp(ev);
            return true;
        default:
            return PadOnEvent(ev);
    }
}

// ----- menu commands ------------------------------------------------------------------------------

void MnTitleClick() {
    if (Engine().titleMenuRunning) return;  // already there: nothing to ask
    auto r = platform::MessageBox(Sj("タイトル画面に戻りますか？"), Sj("確認"), platform::MsgButtons::YesNo,
                                  platform::MsgIcon::Question, 1);
    if (r == platform::MsgResult::Yes) Engine().titleRequested = true;
}

// With a main form, the form's own close path handles the question. Otherwise a Yes here sets
// closing, which the main loop reads.
void MnExitClick() {
    if (MainWindow* form = ActiveMainForm()) {
        form->CloseFromMenu();
        return;
    }
    auto r = platform::MessageBox(Sj("本当に終了してもよろしいですか？"), Sj("確認"), platform::MsgButtons::YesNo,
                                  platform::MsgIcon::Question, 1);
    if (r == platform::MsgResult::Yes) Engine().closing = true;
}

// MnSkipClick toggles auto mode and MnSkip2Click toggles skip mode. Each one turns the other mode
// off first, so the two are never on together.
void MnSkipClick() {
    if (skipMode()) setSkipMode(false);
    setAutoMode(!autoMode());
}

void MnSkip2Click() {
    if (autoMode()) setAutoMode(false);
    setSkipMode(!skipMode());
}

// Quick load uses save slot 800 and is requested only when that file opens for reading.
void MnQLoadClick() {
    Interpreter* cs = Script();
    if (!cs) return;
    FileHandle f;
    if (f.Open(SaveFileName(800).c_str(), kOpenRead)) cs->QuickLoadRequest = true;
}

void MnQSaveClick() {
    if (Interpreter* cs = Script()) cs->QuickSaveRequest = true;
}

// Passes false, whereas the icon path in SystemInputStep passes true for the same jump.
void MnNextClick() {
    if (Interpreter* cs = Script()) flow::JumpToNextChoice(*cs, false);
}

void MnPrevClick() {
    if (Interpreter* cs = Script()) flow::ReturnToLastChoice(*cs, false);
}

void MnKaisouExitClick() { Engine().menuRequested = true; }

// The message size flag comes from the state record when an interpreter and state exist; otherwise
// it is 0.
void BuildFonts(const std::string& faceCp932, int style) {
    Interpreter* cs = Script();
    int sizeFlag = cs && cs->state ? cs->state->Flag(state::kFlagMessageSize) : 0;
    text::BuildFonts(faceCp932, style, sizeFlag);
}

// Stores the face and style in the settings, rebuilds the fonts and marks the change in the
// engine.
static void ApplyFont(const std::string& face, int style) {
    Settings().Font.Name = face;
    Settings().Font.Style = style;
    BuildFonts(face, style);
    Engine().fontsChanged = true;
}

void MnFontNormalClick() { ApplyFont(Sj("ＭＳ ゴシック"), 0); }

void MnFontClick() {
    // The font dialog lists the installed scalable families; the face the settings hold is
    // preselected when it is one of them.
    std::vector<std::string> families = platform::FontFamilies();
    // The settings keep the face in CP932 while the family list is UTF-8, so the face is converted
    // before comparing. When several entries match, the last index wins.
    const std::string current = platform::ToUtf8(Settings().Font.Name);
    int family = -1;
    for (size_t i = 0; i < families.size(); ++i)
        if (families[i] == current) family = int(i);
    // The style is clamped to 0..3, the range both branches accept.
    int style = std::clamp(Settings().Font.Style, 0, 3);
    std::string face;
    bool ok = false;
    const char* caption = Sj("フォント");
    if (platform::UiListAvailable()) {
        ok = platform::ChooseFont(families, &family, &style);
        // Only an in-range index yields a face. Cancelling or choosing nothing leaves face empty,
        // and the font is then unchanged.
        if (ok && family >= 0 && size_t(family) < families.size()) face = platform::ToCp932(families[size_t(family)]);
    } else {
        // headless: the set lines "Font NAME" (a family, UTF-8) and "Style 0..3", then "ok" or "cancel"
        platform::ControlValues values = platform::ControlValues::TakeQueued();
        std::string v;
        face = Settings().Font.Name;
        // A named face is taken only when it matches an installed family after conversion. If it
        // matches none and differs from the current face, it is put back so that ReportUnused
        // lists it.
        if (values.Take("Font", &v)) {
            for (const std::string& name : families)
                if (platform::ToCp932(name) == v) face = v;
            if (face != v) values.values_.emplace_back("Font", v);
        }
        if (values.Take("Style", &v)) {
            // Only a single digit from 0 to 3 is taken; anything else is put back as unused.
            if (v.size() == 1 && v[0] >= '0' && v[0] <= '3') style = v[0] - '0';
            else values.values_.emplace_back("Style", v);
        }
        values.ReportUnused(caption);
        // Any answer other than "cancel" counts as ok.
        ok = platform::TakeQueuedAnswer() != "cancel";
    }
    platform::LogReport(caption, face, ok ? "ok" : "cancel");
    // Nothing changes on cancel or when no face was found.
    if (!ok || face.empty()) return;
    ApplyFont(face, style);
}

void MnAboutClick() {
    std::string text = std::string(Sj("バージョン情報")) + "\n" + kVersionCaption + "\n" + "Lumeno" + "\n" +
                       Sj("ルメノ開発チーム") + "\n";
    platform::MessageBox(text, kVersionCaption, platform::MsgButtons::Ok, platform::MsgIcon::Information);
}

// Hands the target to the shell and shows a start-up error box when that fails.
static void OpenOrReport(const std::string& target) {
    if (!platform::ShellOpen(target))
        platform::MessageBox(Sj("起動エラー"), kVersionCaption, platform::MsgButtons::Ok, platform::MsgIcon::Error);
}

void MnManualClick() { OpenOrReport("manual.html"); }

void MnHPClick() { OpenOrReport(GameCfg().GetString("HomePage", "https://lumeno.invalid/")); }

// ----- screenshot ---------------------------------------------------------------------------------

std::string ScreenshotFileName(int year, int month, int day, int hour, int minute, int second) {
    // The year is written unpadded and every other field as two digits, with the date and time
    // joined by an underscore.
    char name[64];
    std::snprintf(name, sizeof name, "%d%02d%02d_%02d%02d%02d.bmp", year, month, day, hour, minute, second);
    return name;
}

bool WriteBmp24(const std::string& path, const uint32_t* pixels, int width, int height, int pitchBytes) {
    // Null pixels or a non-positive size writes nothing and returns false.
    if (!pixels || width <= 0 || height <= 0) return false;
    std::vector<uint8_t> out = platform::EncodeBmp24(pixels, width, height, pitchBytes);
    return platform::ReplaceFile(path, out.data(), out.size());
}

// Returns the written file name. It returns an empty string when there is no display, when the
// frame cannot be read, or when writing fails.
std::string TakeScreenshot() {
    DisplayDevice* dib = Engine().display;
    if (!dib) return "";
    // Uses one 32-bit pixel per scene point, so rows are kSceneWidth*4 bytes apart. The same pitch
    // is passed to ReadFrame and WriteBmp24.
    std::vector<uint32_t> px(size_t(kSceneWidth) * kSceneHeight);
    if (!dib->ReadFrame(px.data(), kSceneWidth * 4)) return "";
    std::time_t now = std::time(nullptr);
    std::tm lt{};
    // The name uses local time. tm_year counts from 1900 and tm_mon from 0, hence the additions
    // below.
    localtime_r(&now, &lt);
    std::string name =
        ScreenshotFileName(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
    return WriteBmp24(name, px.data(), kSceneWidth, kSceneHeight, kSceneWidth * 4) ? name : "";
}

// ----- per-frame steps ----------------------------------------------------------------------------

namespace {

// Icon n lives in slot kIconBack+n and counts only when it is loaded and visible.
bool IconActive(int icon) {
    Sprite* s = SpriteAt(slot::kIconBack + icon);
    return s && s->IsLoaded() && s->IsVisible();
}

// Icons 1-8 use the voice column of the same number. Icon 9 uses column 10 in affection mode 1 and
// column 9 otherwise, and icon 14 uses column 10. Any other icon plays nothing.
void PlayGuideVoice(int icon) {
    int column;
    if (icon >= 1 && icon <= 8) column = icon;
    else if (icon == 9) column = (Script() && Script()->state && Script()->state->Flag(state::kFlagAffectionMode) == 1) ? 10 : 9;
    else if (icon == 14) column = 10;
    else return;
    // The guide characters' button voices are game content (game.cfg "GuideVoice<n>", read with the
    // other sound tables), column 0 first.
    const auto& guides = sound::Tables().guideVoices;
    int guide = Settings().Voice.GuideNo;
    // An out-of-range guide number, a missing column or an empty name plays nothing.
    if (guide < 0 || size_t(guide) >= guides.size()) return;
    const std::vector<std::string>& names = guides[size_t(guide)];
    if (size_t(column) >= names.size() || names[size_t(column)].empty()) return;
    // The voice is played through the system sound buffer at the Se2 volume, and nothing plays
    // when the file fails to load.
    SoundBuffer* b = Engine().sounds[sound::kSystem];
    if (!b) return;
    std::string path = "wav\\" + names[size_t(column)] + ".wav";
    if (b->LoadStatic(path.c_str())) {
        b->SetVolume(Settings().Volume.Se2, true);
        b->Play(false);
    }
}

enum class Action { None, Advance, Backlog, Load, Save, PrevChoice, NextChoice, Skip, Auto, Option, Exit, Hide,
                    QuickLoad, QuickSave };

// Icons 11, 12 and 13, and any number outside 1..14, map to no action. Icons 8 and 14 both open
// the options.
Action IconAction(int icon) {
    switch (icon) {
        case 1: return Action::Backlog;
        case 2: return Action::Load;
        case 3: return Action::Save;
        case 4: return Action::PrevChoice;
        case 5: return Action::NextChoice;
        case 6: return Action::Skip;
        case 7: return Action::Auto;
        case 8: return Action::Option;
        case 9: return Action::Exit;
        case 10: return Action::Hide;
        case 14: return Action::Option;
        default: return Action::None;
    }
}

// Pending requests run first, and if they load a game the step reports Loaded. A record-only run
// then advances without the return check. A before-jump return asks for confirmation only when
// JumpYesNo is on. If the player declines or the slot fails to load, the step's own result is
// kept.
StepCode FinishStep(Interpreter& cs, StepCode result) {
    if (flow::ProcessPendingRequests(cs) == 1) return StepCode::Loaded;
    if (cs.recordOnly) return StepCode::Advance;
    if (cs.ReturnBeforeJumpRequest) {
        cs.ReturnBeforeJumpRequest = false;
        bool yes = !Settings().Select.JumpYesNo ||
                   platform::MessageBox(Sj("選択肢ジャンプ前に戻りますか？"), kVersionCaption, platform::MsgButtons::YesNo,
                                        platform::MsgIcon::Question, 1) == platform::MsgResult::Yes;
        if (yes && flow::LoadSlot(cs, flow::kBeforeJumpSlot, true)) return StepCode::Loaded;
    }
    return result;
}

// In novel mode the level is 255 minus the clamped novel rate, so a rate of 64 gives 191. Outside
// novel mode it is 0.
int RestoredBoardLevel(Interpreter& cs) {
    bool novel = cs.state && cs.state->U8(state::kNovelMode);
    return novel ? 255 - std::clamp(Settings().Novel.NovelRate, 0, 255) : 0;
}

}  // namespace

int HoveredIcon() { return Step().hovered; }

// Clears hover, drag and the saved slot visibilities, together with the pad state.
void ResetInputStep() {
    Step() = StepState{};
    ResetPad();
}

// Runs once per frame of a wait and returns Idle while the app is inactive, unless NoActive allows
// input then. With the message window shown, it tracks hover, dragging and icon or key actions.
// With the window hidden, it only watches for the input that shows the window again.
StepCode SystemInputStep(Interpreter& cs, bool inChoice) {
    auto& e = Engine();
    auto& in = Input();
    auto& st = Step();
    if (!platform::AppActive() && !Settings().System.NoActive) return StepCode::Idle;
    auto& vol = Settings().Volume;
    // While no voice plays, the adult-sound buffer is set to the SeX volume when there is no voice
    // name or SexOff is off.
    if (vol.SeXOn && cs.state) {
        bool noVoiceName = cs.state->U8(state::kVoiceName) == 0;
        if ((noVoiceName || !vol.SexOff) && !VoicePlaying())
            if (SoundBuffer* b = e.sounds[sound::kAdult]; b && b->IsLoaded()) b->SetVolume(vol.SeX, false);
    }
    // Outside a choice, Down and Up become log scroll events, after all other pending events are
    // consumed.
    if (!inChoice) {
        if (InputEvents & InDown) {
            InputConsumeAll();
            InputEvents |= InLogDown;
        } else if (InputEvents & InUp) {
            InputConsumeAll();
            InputEvents |= InLogUp;
        }
    }
    StepCode result = StepCode::Idle;
    if (MessageWindowShown()) {
        if (inChoice)
            if (Sprite* s = SpriteAt(slot::kIconNextChoice)) s->SetVisible(0);
        // Hover
        if (Sprite* d = SpriteAt(slot::kIconDescription)) d->SetVisible(0);
        // Every active icon is reset to frame 0 each frame, and the lowest-numbered icon under the
        // pointer wins.
        int hovered = -1;
        for (int icon = 1; icon <= 14; ++icon) {
            if (!IconActive(icon)) continue;
            Sprite* s = SpriteAt(slot::kIconBack + icon);
            s->SetFrame(0);
            if (hovered < 0 && s->HitTest(cs.sceneMouseX, cs.sceneMouseY)) hovered = icon;
        }
        if (hovered > 0) {
            SpriteAt(slot::kIconBack + hovered)->SetFrame(1);
            // Icons 1..9 select description frames 0..8.
            if (Settings().Window.Guide && hovered <= 9)
                if (Sprite* d = SpriteAt(slot::kIconDescription); d && d->IsLoaded()) {
                    d->SetFrame(hovered - 1);
                    d->SetVisible(1);
                }
        }
        // Only a change of hover plays a guide voice and resets the alpha of slots 62 and 64. The
        // alpha is full for icons 12 and 14 and the affection alpha otherwise.
        if (hovered != st.hovered) {
            if (Settings().Voice.Guide && hovered > 0) PlayGuideVoice(hovered);
            int a = (hovered == 12 || hovered == 14) ? 255 : Settings().Affection.Alpha;
            for (int slot : {62, 64})
                if (Sprite* s = SpriteAt(slot); s && s->IsLoaded()) s->SetAlpha(a);
            st.hovered = hovered;
            result = StepCode::HoverChanged;
        }
        // Drag of the message window: it computes a place but moves nothing.
        if (st.dragging) {
            if (!(InputHeld & InDecide)) {
                st.dragging = false;
                // A release within 4 scene pixels of where the press began counts as a click. A
                // longer move is dropped as a drag.
                if (std::abs(cs.sceneMouseX - st.dragX) <= 4 && std::abs(cs.sceneMouseY - st.dragY) <= 4)
                    InputEvents |= InDecide;
            }
        } else if ((InputHeld & InDecide) && cs.TrackedScript && Settings().Window.Drag != 0) {
            // A drag begins only in a tracked script with dragging enabled, and only when the held
            // press lies on slot 30 or 31.
            for (int slot : {30, 31}) {
                Sprite* s = SpriteAt(slot);
                if (s && s->HitTest(cs.sceneMouseX, cs.sceneMouseY)) {
                    st.dragging = true;
                    st.dragX = cs.sceneMouseX;
                    st.dragY = cs.sceneMouseY;
                    break;
                }
            }
        }
        // While a drag is in progress, no other input is handled this frame.
        if (st.dragging) return result;
        Action action = Action::None;
        bool tracked = cs.TrackedScript != 0;
        if (InputEvents & InDecide) {
            // A decide over an icon consumes all events. A decide over nothing, or over icon 12,
            // advances the page, and -2 forces the next frame to count as a hover change.
            if (st.hovered > 0) InputConsumeAll();
            if (st.hovered <= 0 || st.hovered == 12) {
                st.hovered = -2;
                return StepCode::Advance;
            }
            Sprite* s = SpriteAt(slot::kIconBack + st.hovered);
            // The icon's action runs only if the icon still shows its hover frame.
            if (s && s->GetFrame() == 1) action = IconAction(st.hovered);
        } else {
            uint32_t ev = InputEvents;
            bool matched = true;
            // Keys are checked in a fixed order and only the first match acts. Load, save, the
            // choice jumps and quick load/save also need a tracked script.
            if ((ev & InLogUp) && IconActive(1)) action = Action::Backlog;
            else if ((ev & InLoadScreen) && SpriteAt(slot::kIconLoad) && SpriteAt(slot::kIconLoad)->IsLoaded() && tracked) action = Action::Load;
            else if ((ev & InSaveScreen) && SpriteAt(slot::kIconSave) && SpriteAt(slot::kIconSave)->IsLoaded() && tracked) action = Action::Save;
            else if ((ev & InNextChoice) && tracked) action = Action::NextChoice;
            else if ((ev & InLastChoice) && tracked) action = Action::PrevChoice;
            else if ((ev & InQuickLoad) && tracked) action = Action::QuickLoad;
            else if ((ev & InQuickSave) && tracked) action = Action::QuickSave;
            else if (ev & InLogDown) {
                InputConsumeAll();
                return StepCode::Advance;
            } else if (ev & InCancel) action = Action::Hide;
            else matched = false;
            if (matched) InputConsumeAll();
        }
        // Inside a choice, the next-choice action is dropped and record-only mode is cleared
        // instead.
        if (inChoice && action == Action::NextChoice) {
            action = Action::None;
            cs.recordOnly = false;
        }
        // A pending hide request overrides any action chosen above.
        if (cs.HideWindowRequest) action = Action::Hide;
        switch (action) {
            case Action::Backlog:
                return flow::OpenBacklog(cs) ? StepCode::Recalled : StepCode::Handled;
            case Action::Load:
                return flow::OpenSaveLoadScreen(cs, flow::kLoadMode) ? StepCode::Loaded : StepCode::Handled;
            case Action::Save:
                flow::OpenSaveLoadScreen(cs, flow::kSaveMode);
                return StepCode::Handled;
            case Action::Skip:
                setSkipMode(true);
                break;
            case Action::Auto:
                setAutoMode(true);
                break;
            case Action::Hide:
                if (cs.state) cs.state->PutU8(state::kNovelBoardLevel, 0);
                HideMessageWindow();
                cs.HideWindowRequest = false;
                flow::EnableJumpMenus(false);
                // Before hiding, the visibility of each of the 200 screen slots is saved and the
                // slot is hidden, so showing the window can restore them exactly.
                for (int k = 0; k < 200; ++k) {
                    Sprite* s = SpriteAt(slot::kScreenFirst + k);
                    st.savedScreen[k] = s ? s->IsVisible() : 0;
                    if (s) s->SetVisible(0);
                }
                return StepCode::Handled;
            case Action::NextChoice:
                flow::JumpToNextChoice(cs, true);
                break;
            case Action::PrevChoice:
                flow::ReturnToLastChoice(cs, true);
                break;
            case Action::QuickLoad:
                cs.QuickLoadRequest = true;
                return StepCode::Handled;
            case Action::QuickSave:
                cs.QuickSaveRequest = true;
                break;
            case Action::Exit:
                e.menuRequested = true;
                // Exit only sets the menu request; the step itself reports Idle.
                return StepCode::Idle;
            case Action::Option:
                // true: the game ends or returns to the title, which the waiting loop sees next
                if (!flow::OptionScreen(cs) && flow::OptionsDialogRequested() && in.showOptionsDialog)
                    in.showOptionsDialog();
                return StepCode::Handled;
            default:
                break;
        }
        // Actions that did not return go through FinishStep, which may load a game or return to
        // before a jump.
        return FinishStep(cs, result);
    }
    // The window is hidden: a click, a cancel or the menu item shows it again.
    bool show = false;
    // A decide or cancel is consumed when it shows the window, so it does not also advance the
    // page.
    if (InputEvents & (InDecide | InCancel)) {
        InputConsumeAll();
        show = true;
    }
    if (cs.HideWindowRequest) show = true;
    if (show) {
        ShowMessageWindow();
        flow::RefreshJumpMenus(cs, true);
        cs.HideWindowRequest = false;
        for (int k = 0; k < 200; ++k)
            if (Sprite* s = SpriteAt(slot::kScreenFirst + k)) s->SetVisible(st.savedScreen[k]);
        // The board level is restored as the novel-mode value, or 0 outside novel mode.
        if (cs.state) cs.state->PutU8(state::kNovelBoardLevel, uint8_t(RestoredBoardLevel(cs)));
        return StepCode::Handled;
    }
    return result;
}

namespace {
// The captions start default-constructed and change only through the mode-change hook set in
// InstallInput.
ModeMenuCaptions& Captions() {
    static ModeMenuCaptions c;
    return c;
}
}  // namespace

const ModeMenuCaptions& ModeCaptions() { return Captions(); }

// Installs the frame driver, the reading-mode hook, the text commands, the shell calls the title
// and option screens use, and the dialogs.
void InstallInput() {
    SetFrameDriver(&EngineFrameDriver());
    // A reading mode switched on releases the page-end icon, which the wait shows again as the
    // mode's; the menu items' captions follow the modes.
    Modes().onChange = [](bool autoSide, bool on) {
        if (on)
            if (Sprite* icon = SpriteAt(slot::kReturnIcon)) icon->Clear();
        if (autoSide) Captions().mnSkip = on ? "自動再生中(&A)" : "自動再生(&A)";
        else Captions().mnSkip2 = on ? "スキップ中(&S)" : "スキップ(&S)";
    };
    RegisterTextCommands();
    // The title and option screens reach the main window's close path, questions and dialogs.
    auto& calls = flow::ShellCalls();
    calls.closeMainWindow = MnExitClick;
    calls.confirmTitle = MnTitleClick;
    calls.suspendDrawing = objects::SuspendDrawing;
    // Performs the same toggle as Alt+Enter in FormKeyDown, but without the view-menu check.
    calls.toggleDisplay = [] {
        if (MainWindow* form = ActiveMainForm()) form->ToggleDisplay();
        else platform::SetFullscreen(!platform::IsFullscreen());
        Engine().displayToggled = true;
    };
    calls.showOptionsDialog = [] { OptionForm().ShowModal(); };
    InstallDialogs();
}

}  // namespace lumeno
