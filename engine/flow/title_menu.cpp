// The title menu.
#include "engine/flow/title_menu.h"

#include <cstring>

#include "engine/audio/sound_device.h"
#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/flow/extras.h"
#include "engine/flow/option_screen.h"
#include "engine/flow/save_screen.h"
#include "engine/flow/screen_parts.h"
#include "engine/records/state_record.h"
#include "engine/render/glyph.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/script/commands.h"
#include "engine/script/frame_driver.h"
#include "engine/script/interpreter.h"
#include "engine/sound/sound_commands.h"
#include "engine/sound/sound_tables.h"
#include "platform/file.h"
#include "platform/host.h"
#include "platform/video.h"

namespace lumeno::flow {

namespace {

// Every item picture is placed at this one point.
constexpr int kItemX = 696, kItemY = 268;
constexpr const char* kItemPictures[kTitleItems] = {"_MnStart", "_MnLoad", "_MnOmake", "_Mn宝", "_MnOption", "_MnEnd"};
// Deleted when a new game starts and after a load from the title.
constexpr const char* kReplayLeftover = "Save700.dat";
constexpr int kTitleCallGroups = 7;

bool ExtrasOn(const GameState& s) { return s.Flag(state::kFlagExtrasOn) != 0 || Runtime().allExtras; }
// The bonus item needs every flag from the first bonus flag to the last set.
bool BonusOn(const GameState& s) { for (int n = state::kFlagBonusFirst; n <= state::kFlagBonusLast; ++n)
        if (!s.Flag(n)) return false;
    return true; }

void ShowItem(int item, bool on) {
    if (Sprite* s = ScreenSprite(slot::kTitleItemFirst + item)) s->SetVisible(on);
}

void DrawTitleItems(Interpreter& cs) {
    ReleaseSlots(slot::kScreenBack, slot::kTitleLast);
    LoadBackground(cs, slot::kScreenBack, "_MnBack");
    for (int i = 0; i < kTitleItems; ++i) LoadButton(slot::kTitleItemFirst + i, Msg(kItemPictures[i]), kItemX, kItemY);
    ShowItem(kItemExtras, ExtrasOn(*cs.state));
    ShowItem(kItemBonus, BonusOn(*cs.state));
}

void PlayTitleCall(int variant) {
    const auto& st = Settings();
    // Variant 3, or voices turned off, plays no title call.
    if (variant == 3 || !st.Volume.VoOn) return;
    // One of seven groups is picked at random; groups with a character setting are skipped when
    // that character's voice is off.
    int g = NextRandom() % kTitleCallGroups;
    if (g < kCharaSettingCount && !st.CharaVoice[g]) return;
    std::string path = TitleCallPath(g, variant);
    SoundBuffer* b = Channel(sound::kVoice0);
    if (path.empty() || !b || !b->LoadStatic(path.c_str())) return;
    int group = g < kCharaSettingCount ? st.CharaVolume[g] : 255;
    // For example, a group volume of 128 and a voice volume of 200 play at 128 * 200 / 256 = 100;
    // groups without a character setting use 255.
    b->SetVolume(group * st.Volume.Voice / 256, true);
    b->Play(false);
}

int HoveredItem(Interpreter& cs, bool extrasOn, bool bonusOn) {
    // Hidden items are skipped so they cannot be hovered, and the first item whose picture is hit
    // wins.
    for (int i = 0; i < kTitleItems; ++i) {
        if (i == kItemExtras && !extrasOn) continue;
        if (i == kItemBonus && !(extrasOn || bonusOn)) continue;
        Sprite* s = ScreenSprite(slot::kTitleItemFirst + i);
        if (s && s->IsLoaded() && s->HitTest(cs.sceneMouseX, cs.sceneMouseY)) return i;
    }
    return -1;
}

void Highlight(int hovered) {
    for (int i = 0; i < kTitleItems; ++i) SetFrame(slot::kTitleItemFirst + i, i == hovered ? 1 : 0);
}

void LeaveTitleMenu(Interpreter& cs) {
    cs.state->PutU8(state::kEffectState, 0);
    Engine().titleMenuRunning = false;
}

}  // namespace

std::string& TitleMusic() {
    static std::string music;
    return music;
}

int& ExtrasSection() {
    static int section = 0;
    return section;
}

// Stepping up from nothing (-1) wraps to End; from Option with bonus off it lands on Extras, and
// with extras off as well on Load.
int TitleStepUp(int hovered, bool extrasOn, bool bonusOn) {
    int h = hovered - 1;
    if (h < 0) h = kItemEnd;
    if (h == kItemBonus && !bonusOn) h = kItemExtras;
    if (h == kItemExtras && !extrasOn) h = kItemLoad;
    return h;
}

int TitleStepDown(int hovered, bool extrasOn, bool bonusOn) {
    // From Load with extras off the step goes to Bonus, then to Option if bonus is off; stepping
    // past End wraps to Start.
    int h = (hovered == kItemLoad && !extrasOn) ? kItemBonus : hovered + 1;
    if (h == kItemBonus && !bonusOn) h = kItemOption;
    if (h > kItemEnd) h = kItemStart;
    return h;
}

void NewGame(Interpreter& cs, bool bonus) {
    GameState& s = *cs.state;
    uint8_t globals[state::kFlagCount - 1024];
    // The global flags are copied out first so they survive the clear of everything from the
    // script name onward, then written back.
    std::memcpy(globals, s.data() + state::kGlobalFlags, sizeof globals);
    std::memset(s.data() + state::kScriptName, 0, GameState::size() - state::kScriptName);
    std::memcpy(s.data() + state::kGlobalFlags, globals, sizeof globals);
    s.SetScriptName("_Open");
    // text size 1, as `moji 1` sets it
    s.SetFlag(state::kFlagMessageSize, 0);
    text::RebuildMessageFont(0);
    if (bonus) s.SetFlag(state::kFlagBonusGame, 1);
    platform::RemoveFile(kReplayLeftover);
}

std::string TitleCallPath(int group, int variant) {
    const auto& calls = sound::Tables().titleCalls;
    if (group < 0 || size_t(group) >= calls.size()) return {};
    std::string path = calls[size_t(group)];
    // Variant 2 turns the last "5003" in the path into "5004"; a group out of range gives an empty
    // path, which PlayTitleCall treats as no call.
    if (variant == 2)
        if (size_t at = path.rfind("5003"); at != std::string::npos) path[at + 3] = '4';
    return path;
}

bool TitleMenu(Interpreter& cs) {
    auto& e = Engine();
    auto& vol = Settings().Volume;
    cs.SkipCommandWord();
    const int variant = cs.state->VarOf('S');
    TitleMusic() = "wav\\bgm00.wav";
    // The music is only loaded here; the loop starts it once the title call has ended.
    if (SoundBuffer* b = Channel(sound::kMusic); b && b->LoadStream(TitleMusic().c_str())) b->SetVolume(vol.Bgm, true);
    Engine().titleMenuRunning = true;
    cs.state->PutU8(state::kEffectState, 0);

    DrawTitleItems(cs);
    // Variant 0 appears without a fade-in; a failed fade returns false only when the game is
    // closing.
    if (variant != 0 && !FadeScreen(cs, false)) return !e.closing;
    cs.Frame();
    PlayTitleCall(variant);
    const bool bonusOn = BonusOn(*cs.state);
    // drawn and lastX start unlike any real value, so the first pass always hit-tests and
    // highlights; -2 forces the same after a sub-screen.
    int hovered = -1, drawn = -1;
    int lastX = -2, lastY = -2;
    for (;;) {
        // Each pass, an idle voice channel is released and the music is started if it is on and
        // stopped, which also covers the end of the title call.
        if (SoundBuffer* voice = Channel(sound::kVoice0); voice && !voice->IsPlaying()) {
            voice->Release();
            if (vol.BgmOn)
                if (SoundBuffer* music = Channel(sound::kMusic); music && music->IsLoaded() && !music->IsPlaying())
                    music->Play(true);
        }
        const bool extrasOn = ExtrasOn(*cs.state);
        ShowItem(kItemExtras, extrasOn);
        ShowItem(kItemBonus, bonusOn);
        if (!cs.Pump()) {
            LeaveTitleMenu(cs);
            return false;
        }
        if (e.titleRequested) {
            LeaveTitleMenu(cs);
            return true;
        }
        // While the window is inactive and NoActive is off, the menu sleeps 100 ms per pass
        // without drawing.
        if (!platform::AppActive() && !Settings().System.NoActive) {
            platform::SleepMs(100);
            continue;
        }
        if (cs.sceneMouseX != lastX || cs.sceneMouseY != lastY) {
            lastX = cs.sceneMouseX;
            lastY = cs.sceneMouseY;
            hovered = HoveredItem(cs, extrasOn, bonusOn);
        }
        if (hovered != drawn) {
            Highlight(hovered);
            drawn = hovered;
        }
        cs.Frame();
        if (InputEvents & InDecide) {
            InputConsumeAll();
            if (hovered == kItemStart || hovered == kItemBonus) {
                NewGame(cs, hovered == kItemBonus);
                break;
            }
            if (hovered == kItemLoad) {
                // After a successful load the state was replaced, so the title slots are released
                // and the menu returns without a fade.
                if (OpenSaveLoadScreen(cs, kLoadMode)) {
                    ReleaseSlots(slot::kScreenBack, slot::kTitleLast);
                    Engine().titleMenuRunning = false;
                    platform::RemoveFile(kReplayLeftover);
                    return true;
                }
                // The load screen may have changed the item frames, so the highlight is redrawn.
                drawn = -2;
            } else if (hovered == kItemExtras) {
                RunExtras(cs);
                if (e.titleRequested || e.closing) {
                    LeaveTitleMenu(cs);
                    return true;
                }
                DrawTitleItems(cs);
                FadeScreen(cs, false);
                // The items were reloaded, so the next pass hit-tests again.
                lastX = lastY = -2;
                drawn = -2;
            } else if (hovered == kItemOption) {
                if (OptionScreen(cs)) {
                    LeaveTitleMenu(cs);
                    return true;
                }
                if (OptionsDialogRequested() && ShellCalls().showOptionsDialog) ShellCalls().showOptionsDialog();
                drawn = -2;
            } else if (hovered == kItemEnd) {
                // Without a shell hook the engine is marked as closing directly.
                if (ShellCalls().closeMainWindow) ShellCalls().closeMainWindow();
                else e.closing = true;
            }
        } else if (InputEvents & (InUp | InLeft)) {
            InputConsumeAll();
            hovered = TitleStepUp(hovered, extrasOn, bonusOn);
        } else if (InputEvents & (InDown | InRight)) {
            InputConsumeAll();
            hovered = TitleStepDown(hovered, extrasOn, bonusOn);
        }
    }
    // When closing, the fades and slot release are skipped.
    if (e.closing) {
        Engine().titleMenuRunning = false;
        return true;
    }
    // After a start, the music and the screen fade out together, and every slot up to the title's
    // last is released.
    LeaveTitleMenu(cs);
    FadeOutChannel(sound::kMusic, vol.Bgm);
    FadeScreen(cs, true);
    ReleaseSlots(0, slot::kTitleLast);
    return true;
}

}  // namespace lumeno::flow
