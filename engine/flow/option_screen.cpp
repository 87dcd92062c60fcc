// The in-game option screen.
#include "engine/flow/option_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/audio/sound_device.h"
#include "engine/common/engine.h"
#include "engine/common/gameconfig.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/flow/screen_parts.h"
#include "engine/flow/title_menu.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/script/frame_driver.h"
#include "engine/script/interpreter.h"
#include "engine/sound/sound_commands.h"
#include "engine/sound/sound_tables.h"
#include "platform/video.h"

namespace lumeno::flow {

namespace {

// kMarkSize is the side of the square hit area shared by marks and check boxes. kTrackX is the
// left end of page 0's tracks and of page 1's volume tracks.
constexpr int kMarkSize = 29;
constexpr int kTrackX = 145;
constexpr int kGroupPlaces = 9;

// Hover codes; the sprite of code c is 330 + c.
enum Code {
    kOk = 1,
    kPage1 = 2,
    kPage2 = 3,
    kOptionsButton = 10,
    kTitleButton = 11,
    kEndButton = 12,
    kMarkFirst = 20,
    kSliderFirst = 30,
    // These codes reuse the numbers of page 0's buttons, marks and sliders; the current page
    // decides what a code means. Build releases every option slot before loading, so one page's
    // sprites never sit in the other's slots.
    kBoxFirst = 10,     // page 1: music, effects, voices, adult-scene effects
    kVolumeFirst = 20,  // page 1: their volumes
    kGroupSwitch = 30,
    kGroupSlider = 40,
    kGroupSample = 50,
};

struct Place {
    int x, y;
};

// Page 0's two-place marks: the place while the setting is true, then while it is false.
struct Mark {
    Place whenTrue, whenFalse;
};
// The order matches MarkValue's cases. For the last two marks, the true place is the right-hand
// square.
constexpr Mark kMarks[5] = {
    {{681, 115}, {856, 115}},  // windowed / full screen
    {{681, 197}, {856, 197}},  // System/NoActive
    {{476, 320}, {551, 320}},  // Message/Readed
    {{551, 472}, {476, 472}},  // Skip2/Unread
    {{551, 550}, {476, 550}},  // Select/Unread
};

struct Slider {
    int y;
    SliderKind kind;
};
// The order matches Page0SliderValue and the switch in Drag.
constexpr Slider kPage0Sliders[6] = {
    {169, SliderKind::Speed},    {240, SliderKind::Plain},    {314, SliderKind::ReadDimLumi},
    {353, SliderKind::Reversed}, {426, SliderKind::Reversed}, {505, SliderKind::Reversed},
};
constexpr int kPage1SliderY[4] = {71, 114, 157, 200};
constexpr Place kPage1Boxes[4] = {{16, 64}, {16, 107}, {16, 150}, {16, 193}};

constexpr Place kGroupSwitches[kGroupPlaces] = {{157, 336}, {358, 336}, {559, 336}, {760, 336}, {961, 336},
                                                {157, 466}, {358, 466}, {559, 466}, {760, 466}};
constexpr Place kGroupSliders[kGroupPlaces] = {{24, 388}, {225, 388}, {426, 388}, {627, 388}, {828, 388},
                                               {24, 518}, {225, 518}, {426, 518}, {627, 518}};
constexpr Place kGroupSamples[kGroupPlaces] = {{99, 338}, {300, 338}, {501, 338}, {702, 338}, {903, 338},
                                               {99, 468}, {300, 468}, {501, 468}, {702, 468}};

// The slot of hover code c, counted from kOptionFirst: code 20 uses kOptionFirst+20.
int Sl(int code) { return slot::kOptionFirst + code; }

bool IsWindowed() { return !platform::IsFullscreen(); }

// The fourth sound row (adult-scene effects) is offered only when the game asks for it.
bool FourthRow() { return GameCfg().GetInt("OptionAdultEffects", 0) != 0; }

// The smallest of the configured groups, the nine screen places and kCharaSettingCount: twelve
// groups show as nine.
int GroupCount() { return std::min<int>({int(sound::Tables().groups.size()), kGroupPlaces, kCharaSettingCount}); }

bool MarkValue(int k) {
    auto& s = Settings();
    switch (k) {
        case 0: return IsWindowed();
        case 1: return s.System.NoActive;
        case 2: return s.Message.ReadDim;
        case 3: return s.Skip2.Unread;
        default: return s.Select.Unread;
    }
}

// k must be 0 to 5 here and 0 to 3 in the two page 1 accessors; there is no range check.
int Page0SliderValue(int k) {
    auto& s = Settings();
    const int* v[6] = {&s.Message.Speed,       &s.Window.Alpha, &s.Message.ReadDimLumi,
                       &s.Message.ReadDimLumi2, &s.Skip.Wait,    &s.Skip2.Wait};
    return *v[k];
}

int* Page1Volume(int k) {
    auto& v = Settings().Volume;
    int* vols[4] = {&v.Bgm, &v.Se, &v.Voice, &v.SeX};
    return vols[k];
}

bool* Page1Switch(int k) {
    auto& v = Settings().Volume;
    bool* on[4] = {&v.BgmOn, &v.SeOn, &v.VoOn, &v.SeXOn};
    return on[k];
}

bool InSquare(Place p, int x, int y) { return x >= p.x && x < p.x + kMarkSize && y >= p.y && y < p.y + kMarkSize; }

// The grab band runs from 16 pixels above the track's y to 8 below it. For y=169 that is rows 153
// to 176.
bool InGrab(int trackX, int y, int width, int mx, int my) {
    return mx >= trackX && mx < trackX + width && my >= y - 16 && my < y + 8;
}

// The knob sprite is offset 14 left and 16 up from the track point at offset p.
void PlaceKnob(int code, int trackX, int y, int p) {
    if (Sprite* s = ScreenSprite(Sl(code))) s->SetPosition(trackX + p - 14, y - 16);
}

void LoadSlider(int code, int trackX, int y, int p) {
    if (LoadButton(Sl(code), "_Op_Slide", 0, 0)) PlaceKnob(code, trackX, y, p);
}

// A check box is shown when its switch is off; the callers pass the negated setting.
void LoadBox(int code, Place p, bool shown) {
    if (Sprite* s = LoadButton(Sl(code), "_Op2Check", p.x, p.y)) s->SetVisible(shown);
}

struct Screen {
    Interpreter& cs;
    int page = 0;
    int hovered = -1, drawn = -1;
    bool dragging = false;

    // Build stops the sample voice, releases every option slot, and loads the page's background
    // ("_Op1Back" or "_Op2Back") and its controls at positions taken from the current settings.
    // The current page's button is set to frame 2, which FindHovered and DrawHighlight treat as
    // not selectable.
    void Build() {
        if (SoundBuffer* v = Channel(sound::kVoice0)) v->Release();
        ReleaseSlots(slot::kOptionFirst, slot::kOptionLast);
        char back[32];
        std::snprintf(back, sizeof back, "_Op%dBack", page + 1);
        LoadBackground(cs, Sl(0), back, true);
        LoadButton(Sl(kOk), "_Op_Ok", 781, 419);
        LoadButton(Sl(kPage1), "_Op_Page1", 602, 16);
        LoadButton(Sl(kPage2), "_Op_Page2", 602, 16);
        SetFrame(Sl(kPage1 + page), 2);
        if (page == 0) {
            LoadButton(Sl(kOptionsButton), "_Op1Option", 781, 419);
            LoadButton(Sl(kTitleButton), "_Op1Title", 781, 419);
            LoadButton(Sl(kEndButton), "_Op1End", 781, 419);
            for (int k = 0; k < 5; ++k) {
                Place p = MarkValue(k) ? kMarks[k].whenTrue : kMarks[k].whenFalse;
                LoadButton(Sl(kMarkFirst + k), "_Op_Check", p.x, p.y);
            }
            for (int k = 0; k < 6; ++k)
                LoadSlider(kSliderFirst + k, kTrackX, kPage0Sliders[k].y,
                           SliderOffset(kPage0Sliders[k].kind, Page0SliderValue(k)));
        } else {
            const int rows = FourthRow() ? 4 : 3;
            for (int k = 0; k < rows; ++k) {
                LoadBox(kBoxFirst + k, kPage1Boxes[k], !*Page1Switch(k));
                LoadSlider(kVolumeFirst + k, kTrackX, kPage1SliderY[k],
                           SliderOffset(SliderKind::Plain, *Page1Volume(k)));
            }
            for (int i = 0; i < GroupCount(); ++i) {
                LoadBox(kGroupSwitch + i, {kGroupSwitches[i].x + 2, kGroupSwitches[i].y + 2},
                        !Settings().CharaVoice[i]);
                LoadSlider(kGroupSlider + i, kGroupSliders[i].x, kGroupSliders[i].y,
                           SliderOffset(SliderKind::Group, Settings().CharaVolume[i]));
                LoadButton(Sl(kGroupSample + i), "_Op2Smp1", kGroupSamples[i].x, kGroupSamples[i].y);
            }
        }
        // Cleared so the main loop rebuilds again only after a new display toggle.
        Engine().displayToggled = false;
    }

    // A slider grabbed with the button held: knob to the mouse, frame 1, dragging.
    bool Grab(int code, int trackX, int y, int width, int mx, int my) {
        // The frame is reset first, so sliders that are not grabbed show frame 0 again. A grab
        // needs the decide button held and the mouse inside the band; the knob then jumps to the
        // mouse.
        SetFrame(Sl(code), 0);
        if (!InGrab(trackX, y, width, mx, my) || !(InputHeld & InDecide)) return false;
        if (Sprite* s = ScreenSprite(Sl(code))) s->SetPosition(mx - 14, y - 16);
        SetFrame(Sl(code), 1);
        dragging = true;
        return true;
    }

    // The first match wins: the Ok and page buttons, then page-specific controls. The title button
    // counts only while a tracked script runs outside the title menu. A mark counts only on a
    // fresh decide press inside its other square. The mark sprite is moved there at once, before
    // Decide flips the setting.
    int FindHovered(int mx, int my) {
        for (int c = kOk; c <= kPage2; ++c)
            if (Hit(Sl(c), mx, my) && VisibleFrame(Sl(c)) != 2) return c;
        int found = -1;
        auto take = [&](int c) {
            if (found < 0) found = c;
        };
        if (page == 0) {
            for (int c = kOptionsButton; c <= kEndButton && found < 0; ++c)
                if (Hit(Sl(c), mx, my)) {
                    bool storyRun = cs.TrackedScript != 0 && !Engine().titleMenuRunning;
                    if (c != kTitleButton || storyRun) take(c);
                }
            for (int k = 0; k < 5 && found < 0; ++k) {
                if (!(InputEvents & InDecide)) break;
                Place other = MarkValue(k) ? kMarks[k].whenFalse : kMarks[k].whenTrue;
                if (!InSquare(other, mx, my)) continue;
                if (Sprite* s = ScreenSprite(Sl(kMarkFirst + k))) s->SetPosition(other.x, other.y);
                take(kMarkFirst + k);
            }
            // Grab runs for each slider until one is found, and it clears their frames as it goes.
            // Once something is found, the remaining sliders are reset to frame 0 directly.
            for (int k = 0; k < 6; ++k)
                if (found < 0 && Grab(kSliderFirst + k, kTrackX, kPage0Sliders[k].y, 256, mx, my))
                    take(kSliderFirst + k);
                else if (found >= 0) SetFrame(Sl(kSliderFirst + k), 0);
        } else {
            const int rows = FourthRow() ? 4 : 3;
            for (int k = 0; k < rows && found < 0; ++k)
                if (InSquare(kPage1Boxes[k], mx, my)) take(kBoxFirst + k);
            for (int k = 0; k < rows; ++k)
                if (found < 0 && Grab(kVolumeFirst + k, kTrackX, kPage1SliderY[k], 256, mx, my)) take(kVolumeFirst + k);
            for (int i = 0; i < GroupCount() && found < 0; ++i)
                if (InSquare({kGroupSwitches[i].x + 2, kGroupSwitches[i].y + 2}, mx, my)) take(kGroupSwitch + i);
            for (int i = 0; i < GroupCount(); ++i)
                if (found < 0 && Grab(kGroupSlider + i, kGroupSliders[i].x, kGroupSliders[i].y, 170, mx, my))
                    take(kGroupSlider + i);
            for (int i = 0; i < GroupCount() && found < 0; ++i)
                if (Hit(Sl(kGroupSample + i), mx, my)) take(kGroupSample + i);
        }
        return found;
    }

    // Every button that is not current goes back to frame 0, as do this page's highlightable
    // codes. Only the hovered one, if it is in those ranges, gets frame 1. drawn records what was
    // drawn, so the loop redraws only on a change.
    void DrawHighlight() {
        for (int c = kOk; c <= kPage2; ++c)
            if (VisibleFrame(Sl(c)) != 2) SetFrame(Sl(c), 0);
        const int lo = page == 0 ? kOptionsButton : kGroupSample;
        const int hi = page == 0 ? kEndButton : kGroupSample + kGroupPlaces - 1;
        for (int c = lo; c <= hi; ++c) SetFrame(Sl(c), 0);
        if ((hovered >= kOk && hovered <= kPage2) || (hovered >= lo && hovered <= hi)) SetFrame(Sl(hovered), 1);
        drawn = hovered;
    }

    // Plays the group's first sample at CharaVolume*Voice/256: 256 and 200 give 200. A group
    // without a sample, or one past the table, plays nothing.
    void PlaySample(int group) {
        const auto& groups = sound::Tables().groups;
        SoundBuffer* b = Channel(sound::kVoice0);
        if (!b || group >= int(groups.size()) || groups[size_t(group)].samples[0].empty()) return;
        std::string path = "wav\\" + groups[size_t(group)].samples[0] + ".wav";
        if (!b->LoadStatic(path.c_str())) return;
        b->SetVolume(Settings().CharaVolume[group] * Settings().Volume.Voice / 256, true);
        b->Play(false);
    }

    // Page 1's switches: music, effects, voices, adult-scene effects.
    void SoundSwitch(int k, bool on) {
        *Page1Switch(k) = on;
        // A loaded channel restarts only when switched on and it has a loop; otherwise it stops.
        // Switch 2 (voices) only stores the flag.
        auto loopAgain = [on](int ch) {
            SoundBuffer* b = Channel(ch);
            if (!b || !b->IsLoaded()) return;
            if (on && b->GetLoop()) b->Play(true);
            else b->Stop();
        };
        if (k == 0) loopAgain(sound::kMusic);
        if (k == 1) {
            loopAgain(sound::kEffect);
            loopAgain(sound::kEffectLoop);
        }
        if (k == 3) loopAgain(sound::kAdult);
    }

    // Returns 1 to leave, 0 to go on.
    int Decide() {
        // Returns 1 to leave, 0 to go on. Page buttons store the new page and rebuild. On page 0,
        // codes below 25 clear InputHeld; on page 1, codes below 14 do. This keeps the same press
        // from reading as a held button in the next frame's Grab.
        const int c = hovered;
        if (c == kOk) return 1;
        if (c == kPage1 || c == kPage2) {
            OptionPage() = page = c - kPage1;
            Build();
            return 0;
        }
        auto& s = Settings();
        if (page == 0) {
            if (c >= 0 && c < 25) InputHeld = 0;
            switch (c) {
                case kOptionsButton: OptionsDialogRequested() = true; return 1;
                case kTitleButton: {
                    // In accelerated full-screen mode, drawing is suspended while the title
                    // confirmation is shown.
                    bool suspend = !IsWindowed() && Engine().renderMode == RenderMode::Accelerated;
                    auto& shell = ShellCalls();
                    if (suspend && shell.suspendDrawing) shell.suspendDrawing(true);
                    if (shell.confirmTitle) shell.confirmTitle();
                    if (suspend && shell.suspendDrawing) shell.suspendDrawing(false);
                    return 0;
                }
                case kEndButton:
                    if (ShellCalls().closeMainWindow) ShellCalls().closeMainWindow();
                    else Engine().closing = true;
                    return 0;
                // The display mode is not a setting here: the shell toggles it, and displayToggled
                // then makes the loop rebuild.
                case kMarkFirst:
                    if (ShellCalls().toggleDisplay) ShellCalls().toggleDisplay();
                    return 0;
                case kMarkFirst + 1: s.System.NoActive = !s.System.NoActive; return 0;
                case kMarkFirst + 2: s.Message.ReadDim = !s.Message.ReadDim; return 0;
                case kMarkFirst + 3: s.Skip2.Unread = !s.Skip2.Unread; return 0;
                case kMarkFirst + 4: s.Select.Unread = !s.Select.Unread; return 0;
                default: return 0;
            }
        }
        if (c >= 0 && c < 14) InputHeld = 0;
        if (c >= kBoxFirst && c < kBoxFirst + 4) {
            Sprite* m = ScreenSprite(Sl(c));
            bool wasShown = m && m->IsVisible();
            if (m) m->SetVisible(!wasShown);
            // A box that was visible meant the switch was off, so the switch becomes wasShown.
            // Clicking a shown box turns the sound on and hides the box.
            SoundSwitch(c - kBoxFirst, wasShown);
        } else if (c >= kGroupSwitch && c < kGroupSwitch + kGroupPlaces) {
            Sprite* m = ScreenSprite(Sl(c));
            bool wasShown = m && m->IsVisible();
            if (m) m->SetVisible(!wasShown);
            s.CharaVoice[c - kGroupSwitch] = wasShown;
        } else if (c >= kGroupSample && c < kGroupSample + kGroupPlaces) {
            PlaySample(c - kGroupSample);
        }
        return 0;
    }

    // Sets the hovered slider from the mouse x. Speed offsets are made even, so mx=300 gives
    // p=155, then 154, then a speed of 101. Volumes take p as their value. Group offsets 0 to 169
    // map to 0 to 256. drawn=-2 forces a highlight redraw once the drag ends.
    void Drag(int mx) {
        auto& s = Settings();
        const int c = hovered;
        auto channelVolume = [](int ch, int v) {
            if (SoundBuffer* b = Channel(ch); b && b->IsLoaded()) b->SetVolume(v, true);
        };
        if (page == 0 && c >= kSliderFirst && c < kSliderFirst + 6) {
            const Slider& sl = kPage0Sliders[c - kSliderFirst];
            int p = std::clamp(mx - kTrackX, 0, 255);
            if (sl.kind == SliderKind::Speed) p &= ~1;
            PlaceKnob(c, kTrackX, sl.y, p);
            int v = SliderValue(sl.kind, p);
            switch (c - kSliderFirst) {
                case 0: s.Message.Speed = v; break;
                case 1: {
                    s.Window.Alpha = v;
                    // The new alpha goes to the window picture and plate right away, but as 255
                    // while backgroundOff is set.
                    int a = Runtime().backgroundOff ? 255 : v;
                    for (int n : {slot::kWindowPicture, slot::kPlate})
                        if (Sprite* sp = ScreenSprite(n)) sp->SetAlpha(a);
                    break;
                }
                case 2: s.Message.ReadDimLumi = v; break;
                case 3: s.Message.ReadDimLumi2 = v; break;
                case 4: s.Skip.Wait = v; break;
                default: s.Skip2.Wait = v; break;
            }
        } else if (page == 1 && c >= kVolumeFirst && c < kVolumeFirst + 4) {
            int k = c - kVolumeFirst;
            int p = std::clamp(mx - kTrackX, 0, 255);
            PlaceKnob(c, kTrackX, kPage1SliderY[k], p);
            *Page1Volume(k) = p;
            if (k == 0) channelVolume(sound::kMusic, p);
            if (k == 1) {
                channelVolume(sound::kEffect, p);
                channelVolume(sound::kEffectLoop, p);
            }
            if (k == 2) channelVolume(sound::kVoice0, p);
            if (k == 3) channelVolume(sound::kAdult, p);
        } else if (page == 1 && c >= kGroupSlider && c < kGroupSlider + kGroupPlaces) {
            int i = c - kGroupSlider;
            int p = std::clamp(mx - kGroupSliders[i].x, 0, 169);
            PlaceKnob(c, kGroupSliders[i].x, kGroupSliders[i].y, p);
            s.CharaVolume[i] = SliderValue(SliderKind::Group, p);
            channelVolume(sound::kVoice0, s.CharaVolume[i] * s.Volume.Voice / 256);
        } else {
            return;
        }
        drawn = -2;
    }
};

}  // namespace

// The page lives on between openings, so the screen reopens on the last page shown.
int& OptionPage() {
    static int page = 0;
    return page;
}

bool& OptionsDialogRequested() {
    static bool requested = false;
    return requested;
}

// Inverse of SliderValue: Plain is the identity, Group scales 256 to 170, and the other kinds are
// reversed, so a speed of 101 sits at offset 154.
int SliderOffset(SliderKind kind, int value) {
    switch (kind) {
        case SliderKind::Plain: return std::clamp(value, 0, 255);
        case SliderKind::Group: return std::clamp(value, 0, 256) * 170 / 256;
        default: return 255 - std::clamp(value, 0, 255);
    }
}

int SliderValue(SliderKind kind, int p) {
    if (kind == SliderKind::Group) return std::clamp(p, 0, 169) * 256 / 169;
    p = std::clamp(p, 0, 255);
    switch (kind) {
        case SliderKind::Plain: return p;
        case SliderKind::Speed: return 255 - (p & ~1);
        // Offset 0 gives 254 rather than 255.
        case SliderKind::ReadDimLumi: return p == 0 ? 254 : 255 - p;
        default: return 255 - p;
    }
}

// Wraps in both directions: page 0 with direction -1 gives (-1%2+2)%2 = 1.
int NextOptionPage(int page, int direction) { return ((page + direction) % 2 + 2) % 2; }

// Hides slots below the option range, then runs one frame per pass. Dragging stops once the button
// is released, and hover is re-found only while not dragging. Decide, log up/down and cancel are
// handled in that order. On leaving, the voice and option slots are released, visibility is
// restored and the settings are saved. An idle-frame exit returns true before that cleanup.
bool OptionScreen(Interpreter& cs) {
    auto& e = Engine();
    SavedVisibility hidden;
    hidden.SaveAndHide(0, slot::kOptionFirst - 1);
    Screen sc{cs};
    // A stored page outside 0 to 1 is pinned before it is used.
    sc.page = OptionPage() = std::clamp(OptionPage(), 0, 1);
    sc.Build();
    cs.Frame();
    OptionsDialogRequested() = false;
    Engine().optionScreenRunning = true;
    for (;;) {
        if (FrameIdle(cs, false, false)) {
            Engine().optionScreenRunning = false;
            return true;
        }
        e.fontsChanged = false;
        if (e.displayToggled) {
            sc.Build();
            sc.drawn = -2;
        }
        if (!(InputHeld & InDecide)) sc.dragging = false;
        const int mx = cs.sceneMouseX, my = cs.sceneMouseY;
        if (!sc.dragging) {
            sc.hovered = sc.FindHovered(mx, my);
            if (sc.hovered != sc.drawn) sc.DrawHighlight();
        }
        cs.Frame();
        if (InputEvents & InDecide) {
            InputConsumeAll();
            if (sc.Decide()) break;
        } else if (InputEvents & (InLogUp | InLogDown)) {
            int dir = (InputEvents & InLogUp) ? 1 : -1;
            InputConsumeAll();
            OptionPage() = sc.page = NextOptionPage(sc.page, dir);
            sc.Build();
        } else if (InputEvents & InCancel) {
            InputConsumeAll();
            break;
        }
        // The drag runs after the frame's input, so a knob follows the mouse only while the button
        // stays held.
        if (sc.dragging && (InputHeld & InDecide)) sc.Drag(mx);
    }
    Engine().optionScreenRunning = false;
    if (SoundBuffer* v = Channel(sound::kVoice0)) v->Release();
    ReleaseSlots(slot::kOptionFirst, slot::kOptionLast);
    hidden.Restore();
    SaveSettings(SettingsFileName());
    return false;
}

}  // namespace lumeno::flow
