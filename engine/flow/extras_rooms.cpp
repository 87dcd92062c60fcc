// The recollection page, the music room and the voice room.
#include <algorithm>
#include <climits>
#include <cstdio>

#include "engine/audio/sound_device.h"
#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/flow/extras.h"
#include "engine/flow/extras_pages.h"
#include "engine/flow/extras_tables.h"
#include "engine/flow/screen_parts.h"
#include "engine/flow/title_menu.h"
#include "engine/records/state_record.h"
#include "engine/render/surface.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/script/interpreter.h"
#include "engine/sound/sound_commands.h"
#include "platform/host.h"

namespace lumeno::flow {

namespace {

// Voice-room codes: 10 is stop, 11..16 are tabs, and 20..26 are voice buttons.
constexpr int kStopCode = 10;       // the voice room's stop button (slot 140)
constexpr int kMusicStopCode = 79;  // the music room's stop button (slot 209)

// A hover code maps to its slot by this fixed offset; the CG page uses the same one.
int CodeSlot(int code) { return slot::kScreenBack + code; }

// The recollection page: cells 20..35 from the recollection table.
class RecollectionPage : public SectionPage {
public:
    // 16 ms of sleep per idle loop pass.
    explicit RecollectionPage(Interpreter& cs) : SectionPage(cs, 16) {}

protected:
    // All cells are cut from the single picture "_OmKs1.psd", on the same 4-column, 169 x 105 grid
    // as the CG page.
    void Build() override {
        Begin("_OmKsBack");
        Surface picture;
        const char* path = "cg\\_OmKs1.psd";
        const bool havePicture = cs_.FileExists(path, false) && picture.LoadImage(path, 1);
        for (int i = 0; i < kRecollections; ++i) {
            const Recollection& r = Content().recollections[size_t(i)];
            // The first row that is not present ends the page. A gap leaves a hole, but i still
            // advances, so later cells keep their grid places.
            if (!r.present) break;
            if (r.gap) continue;
            const int sx = 169 * (i % 4) + 5, sy = 105 * (i / 4) + 2;
            Sprite* box = ScreenSprite(slot::kCellFirst + i);
            if (!box || !box->CreateBox(154, 90, 3, 0, 0)) continue;
            if (havePicture)
                for (int j = 0; j < 3; ++j) box->CopyFrom(&picture, sx, sy, j, j, 154, 90);
            box->SetAnimationStopped(1);
            box->SetPosition(sx + 68, sy + 94);
            // Frame 1 means the scene can be chosen; frame 0 cells are not hoverable.
            box->SetFrame(cs_.state->Flag(r.flag) || Runtime().allExtras ? 1 : 0);
        }
        ShowPercentage(RecollectionPercentage(*cs_.state));
        LoadTabs(1);
        RestartTitleMusic();
        Redraw();
    }
    // The last hit tab is taken first, then any lit cell hit overrides it, so cells win over tabs.
    int Hover(int mx, int my) override {
        int found = HoveredTab(mx, my, true);
        for (int i = 0; i < kRecollections; ++i)
            if (VisibleFrame(slot::kCellFirst + i) > 0 && Hit(slot::kCellFirst + i, mx, my)) found = 20 + i;
        return found;
    }
    void Highlight() override {
        ResetTabs();
        for (int i = 0; i < kRecollections; ++i)
            if (VisibleFrame(slot::kCellFirst + i) > 0) SetFrame(slot::kCellFirst + i, 1);
        if (hovered_ >= 20) SetFrame(CodeSlot(hovered_), 2);
        else if (hovered_ >= 0) SetFrame(CodeSlot(hovered_), 1);
    }
    // Non-cell codes and cells whose flag is unseen do nothing. A replay is followed by Build,
    // which rebuilds the page's slots, and the fade brings it back in.
    int Decide() override {
        if (hovered_ < 20) return -1;
        const Recollection& r = Content().recollections[size_t(hovered_ - 20)];
        if (!cs_.state->Flag(r.flag) && !Runtime().allExtras) return -1;
        ReplayRun(cs_, r.script, r.value, false);
        // 5 ends the page; RunExtras checks closing first and returns false.
        if (Engine().closing) return 5;
        Build();
        FadeScreen(cs_, false);
        return -1;
    }
    // Cancel gives 0, which leaves the extras menu.
    int CancelResult() override { return 0; }
};

// The opaque bounding box over every frame of a picture; false when no pixel is opaque.
bool OpaqueBounds(Surface& bm, int* left, int* top, int* right, int* bottom) {
    // r and b are exclusive: a single opaque pixel at (10, 4) gives l = 10, t = 4, r = 11, b = 5.
    // The box is the union over all frames.
    int l = INT_MAX, t = INT_MAX, r = -1, b = -1;
    for (int f = 0; f < bm.GetFrameCount(); ++f) {
        int pitch = 0;
        uint32_t* px = nullptr;
        // A frame that fails to lock is skipped and adds nothing to the box.
        if (bm.Lock(f, &pitch, &px) != 0 || !px) continue;
        for (int y = 0; y < bm.GetHeight(); ++y) {
            // pitch is in bytes, so the row is found through a byte pointer before reading 32-bit
            // pixels.
            const uint32_t* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<uint8_t*>(px) + size_t(y) * pitch);
            for (int x = 0; x < bm.GetWidth(); ++x)
                if (row[x] >> 24) {
                    l = std::min(l, x);
                    t = std::min(t, y);
                    r = std::max(r, x + 1);
                    b = std::max(b, y + 1);
                }
        }
        bm.Unlock(f);
    }
    if (r < 0) return false;
    *left = l, *top = t, *right = r, *bottom = b;
    return true;
}

class MusicRoom : public SectionPage {
public:
    // 17 ms of sleep per idle loop pass.
    explicit MusicRoom(Interpreter& cs) : SectionPage(cs, 17) {}

protected:
    // Only seen tracks (or all of them, with allExtras) get buttons. Each button comes from its
    // own picture "_OmMu01.psd" and onward, trimmed to its opaque box. The trimmed box keeps its
    // place in that picture, moved by (274, 137).
    void Build() override {
        Begin("_OmMuBack");
        for (int i = 0; i < kMusicTracks; ++i) {
            const MusicTrack& t = Content().music[size_t(i)];
            if (!t.present) break;
            if (!cs_.state->Flag(t.flag) && !Runtime().allExtras) continue;
            char path[64];
            std::snprintf(path, sizeof path, "cg\\_OmMu%02d.psd", i + 1);
            Surface picture;
            int l, tp, r, b;
            // A button without any opaque pixel has no place: it is left out.
            if (!cs_.FileExists(path, false) || !picture.LoadImage(path, 1) || !OpaqueBounds(picture, &l, &tp, &r, &b))
                continue;
            Sprite* box = ScreenSprite(slot::kCellFirst + i);
            if (!box || !box->CreateBox(r - l, b - tp, 3, 0, 0)) continue;
            box->SetHasAlpha(1);
            for (int j = 0; j < 3; ++j)
                box->CopyFrom(&picture, l, tp, std::min(j, picture.GetFrameCount() - 1), j, r - l, b - tp);
            box->SetPosition(l + 274, tp + 137);
            box->SetAnimationStopped(1);
            box->SetFrame(0);
        }
        LoadTabs(2);
        LoadButton(slot::kMusicStop, "_Om_Stop", 440, 548);
        RestartTitleMusic();
        // Nothing is marked as playing after a rebuild, even though RestartTitleMusic may have
        // started music.
        playing_ = -1;
        Redraw();
    }
    // Later checks override earlier ones: the stop button wins over a tab, and a tab wins over a
    // track.
    int Hover(int mx, int my) override {
        int found = -1;
        for (int i = 0; i < kMusicTracks; ++i)
            if (Hit(slot::kCellFirst + i, mx, my)) found = 20 + i;
        if (int tab = HoveredTab(mx, my, true); tab >= 0) found = tab;
        if (VisibleFrame(slot::kMusicStop) != 2 && Hit(slot::kMusicStop, mx, my)) found = kMusicStopCode;
        return found;
    }
    void Highlight() override {
        // The playing track keeps frame 2 on every redraw; every other track goes back to 0.
        for (int i = 0; i < kMusicTracks; ++i) SetFrame(slot::kCellFirst + i, 20 + i == playing_ ? 2 : 0);
        ResetTabs();
        if (VisibleFrame(slot::kMusicStop) != 2) SetFrame(slot::kMusicStop, 0);
        // The playing track is not lifted to frame 1, so it stays at 2 under the mouse.
        if (hovered_ >= 0 && hovered_ != playing_) SetFrame(CodeSlot(hovered_), 1);
    }
    int Decide() override {
        // Both branches make the same call; MusicRoomDecide itself checks the code against the
        // table.
        if (hovered_ >= 20 && hovered_ <= 40) playing_ = MusicRoomDecide(cs_, hovered_, playing_);
        else if (hovered_ == kMusicStopCode) playing_ = MusicRoomDecide(cs_, hovered_, playing_);
        return -1;
    }

private:
    // Holds a hover code (20 + track index), not the index itself.
    int playing_ = -1;
};

class VoiceRoom : public SectionPage {
public:
    // 17 ms of sleep per idle loop pass.
    explicit VoiceRoom(Interpreter& cs) : SectionPage(cs, 17) {}

protected:
    void Build() override {
        Begin("_OmVoBack");
        for (int i = 0; i < kVoiceButtons; ++i) {
            const VoiceButton& v = Content().voices[size_t(i)];
            if (!v.present) break;
            // Unseen voices get no button at all, so they cannot be hovered.
            if (cs_.state->Flag(v.flag) || Runtime().allExtras) LoadButton(slot::kCellFirst + i, "_OmVoBt", v.x, v.y);
        }
        LoadTabs(3);
        LoadButton(slot::kVoiceStop, "_Om_Stop", 440, 548);
        playing_ = -1;
        Redraw();
    }
    // Scans codes 10..16 and 20..26, skipping 17..19; the last hit wins. Buttons at frame 2, the
    // current tab and the playing voice, are passed over.
    int Hover(int mx, int my) override {
        int found = -1;
        for (int code = kStopCode; code <= 26; ++code) {
            if (code > 16 && code < 20) continue;
            if (VisibleFrame(CodeSlot(code)) != 2 && Hit(CodeSlot(code), mx, my)) found = code;
        }
        return found;
    }
    void Highlight() override {
        for (int code = kStopCode; code <= 26; ++code)
            if (VisibleFrame(CodeSlot(code)) != 2) SetFrame(CodeSlot(code), 0);
        // A voice button is lifted only from frame 0. Stop and tabs are lifted whenever hovered.
        if (hovered_ >= 20 && VisibleFrame(CodeSlot(hovered_)) == 0) SetFrame(CodeSlot(hovered_), 1);
        else if (hovered_ >= 0 && hovered_ < 20) SetFrame(CodeSlot(hovered_), 1);
    }
    // Called on every loop pass. Once the voice channel stops playing, or is missing, all voice
    // buttons return to frame 0 and Redraw forces a new highlight.
    void Tick() override {
        SoundBuffer* b = Channel(sound::kVoice0);
        if (playing_ < 0 || (b && b->IsPlaying())) return;
        for (int i = 0; i < kVoiceButtons; ++i) SetFrame(slot::kCellFirst + i, 0);
        playing_ = -1;
        Redraw();
    }
    int Decide() override {
        const int vol = Settings().Volume.Voice;
        // Stop, or a decide on the playing button, fades the voice out. The button returns to 0 on
        // stop, or to 1 when it is still under the mouse.
        if (hovered_ == kStopCode || (hovered_ >= 20 && hovered_ == playing_)) {
            FadeOutChannel(sound::kVoice0, vol);
            if (playing_ >= 0) SetFrame(CodeSlot(playing_), hovered_ == kStopCode ? 0 : 1);
            playing_ = -1;
        } else if (hovered_ >= 20 && hovered_ <= 26) {
            const VoiceButton& v = Content().voices[size_t(hovered_ - 20)];
            SoundBuffer* b = Channel(sound::kVoice0);
            if (b && b->LoadStatic(v.path.c_str())) {
                b->SetVolume(vol, true);
                b->Play(false);
            }
            // The previous button goes back to 0, and the new one holds 2 while it plays.
            if (playing_ >= 0) SetFrame(CodeSlot(playing_), 0);
            SetFrame(CodeSlot(hovered_), 2);
            playing_ = hovered_;
        }
        return -1;
    }
    // The base Leave is extended to end the voice too: a playing voice fades out, a silent buffer
    // is released, and the extras slots are freed.
    void Leave() override {
        FadeScreen(cs_, true);
        if (SoundBuffer* b = Channel(sound::kVoice0)) {
            if (b->IsPlaying()) FadeOutChannel(sound::kVoice0, Settings().Volume.Voice);
            else b->Release();
        }
        ReleaseSlots(slot::kScreenBack, slot::kExtrasLast);
    }

private:
    int playing_ = -1;
};

}  // namespace

// The page is built between two fades, then the loop runs. Closing, a title request or a failed
// pump returns 0 at once. Every break from the loop runs Leave before returning the result.
int SectionPage::Run() {
    auto& e = Engine();
    FadeScreen(cs_, true);
    Build();
    FadeScreen(cs_, false);
    int result = 0;
    for (;;) {
        if (e.closing || e.titleRequested || !cs_.Pump()) return 0;
        Tick();
        // Hover is recomputed only when the mouse moves. Redraw sets lastX_ and lastY_ to −2 to
        // force it.
        if (cs_.sceneMouseX != lastX_ || cs_.sceneMouseY != lastY_) {
            lastX_ = cs_.sceneMouseX;
            lastY_ = cs_.sceneMouseY;
            hovered_ = Hover(lastX_, lastY_);
        }
        // A frame is drawn only when the hover code changed; otherwise the loop sleeps idleMs_.
        if (hovered_ == drawn_) {
            platform::SleepMs(uint32_t(idleMs_));
        } else {
            Highlight();
            drawn_ = hovered_;
            cs_.Frame();
        }
        if (InputEvents & InDecide) {
            InputConsumeAll();
            // Tab codes 11..16 become results 1..6 for every page, before Decide sees them.
            if (hovered_ >= 11 && hovered_ <= 16) {
                result = hovered_ - 10;
                break;
            }
            if (int r = Decide(); r >= 0) {
                result = r;
                break;
            }
            // Decide may have changed frames, so the hover and highlight are redone.
            Redraw();
        } else if (OtherInput()) {
            Redraw();
        } else if (InputEvents & InCancel) {
            InputConsumeAll();
            result = CancelResult();
            break;
        }
    }
    Leave();
    return result;
}

void SectionPage::Leave() {
    FadeScreen(cs_, true);
    ReleaseSlots(slot::kScreenBack, slot::kExtrasLast);
}

// Every slot in the extras range is released first, so a rebuild such as a page change starts
// empty.
void SectionPage::Begin(const char* background) {
    ReleaseSlots(slot::kScreenBack, slot::kExtrasLast);
    LoadBackground(cs_, slot::kScreenBack, background);
}

// Stop code 79 is handled before the range check because it lies outside 20..20 + kMusicTracks.
// Deciding on the playing track stops it and leaves it lit at 1, since it is still hovered. An
// unknown or absent track leaves `playing` unchanged. A new track plays, becomes the title music
// "wav\<name>.wav", unlights the old one, and returns its code.
int MusicRoomDecide(Interpreter& cs, int code, int playing) {
    const int bgm = Settings().Volume.Bgm;
    if (code == kMusicStopCode) {
        FadeOutChannel(sound::kMusic, bgm);
        TitleMusic().clear();
        if (playing >= 0) SetFrame(CodeSlot(playing), 0);
        return -1;
    }
    if (code == playing) {
        TitleMusic().clear();
        FadeOutChannel(sound::kMusic, bgm);
        SetFrame(CodeSlot(playing), 1);
        return -1;
    }
    if (code < 20 || code >= 20 + kMusicTracks) return playing;
    const MusicTrack& t = Content().music[size_t(code - 20)];
    if (!t.present) return playing;
    sound::RestoreMusic(cs, t.name.c_str(), true);
    TitleMusic() = "wav\\" + t.name + ".wav";
    if (playing >= 0) SetFrame(CodeSlot(playing), 0);
    return code;
}

// Each call builds a fresh page, so no state carries over between visits.
int RunRecollectionPage(Interpreter& cs) { return RecollectionPage(cs).Run(); }
int RunMusicRoom(Interpreter& cs) { return MusicRoom(cs).Run(); }
int RunVoiceRoom(Interpreter& cs) { return VoiceRoom(cs).Run(); }

}  // namespace lumeno::flow
