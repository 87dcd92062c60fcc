// The log window: its pictures and buttons, showing a page (text, name, older entries, the scene and
// sounds of the entry), the modal loop with paging, key repeat and voice replay, and the clean-up.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/sound_device.h"
#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/flow/backlog.h"
#include "engine/flow/backlog_parts.h"
#include "engine/records/name_list.h"
#include "engine/records/read_record.h"
#include "engine/records/state_record.h"
#include "engine/render/display_device.h"
#include "engine/render/surface.h"
#include "engine/render/glyph.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/scene/layer_state.h"
#include "engine/scene/scene_rebuild.h"
#include "engine/script/frame_driver.h"
#include "engine/script/interpreter.h"
#include "engine/sound/sound_commands.h"
#include "engine/sound/sound_tables.h"
#include "engine/text/layout.h"
#include "engine/text/message.h"
#include "platform/encoding.h"
#include "platform/host.h"

namespace lumeno::flow {

namespace le = logentry;
using platform::Sj;

namespace {


void Unload(int n) {
    if (Sprite* s = SpriteAt(n)) s->Clear();
}

void SetShown(int n, bool on) {
    if (Sprite* s = SpriteAt(n); s && s->IsLoaded()) s->SetVisible(on ? 1 : 0);
}

// What the window keeps while it is open.
struct WindowState {
    uint8_t savedMessage[slot::kMessageLast - slot::kMessageFirst + 1] = {};
    uint8_t savedScreens[slot::kScreenLast - slot::kScreenFirst + 1] = {};
    std::vector<uint8_t> shownScene;  // the scene bytes last put on the layers
    std::vector<uint8_t> record;      // the record as the window opened, for a recall that fails
    std::string music, se[3];         // the sounds last restored
};
WindowState& Win() {
    static WindowState w;
    return w;
}

// A picture of the window into its slot when the file is there.
bool LoadPart(Interpreter& cs, int n, const char* name, int x, int y, bool visible) {
    Sprite* s = SpriteAt(n);
    if (!s) return false;
    s->Clear();
    char path[96];
    std::snprintf(path, sizeof path, "cg\\%s.psd", name);
    if (!cs.FileExists(path, true) || !s->LoadPicture(path, 0)) return false;
    s->SetPosition(x, y);
    s->SetAnimationStopped(1);
    s->SetFrame(0);
    s->SetVisible(visible ? 1 : 0);
    return true;
}

bool NamePlateWanted(const GameState& s) {
    const char* pic = reinterpret_cast<const char*>(s.data() + state::kWindowDef2);
    std::string name(pic, strnlen(pic, 64));
    return !name.empty() && !EqualsNoCase(name, "NULL");
}

void BuildWindow(Interpreter& cs) {
    const auto& set = Settings();
    const bool dark = set.Window.Black || Runtime().backgroundOff;
    if (LoadPart(cs, slot::kLogWindow, "_WinLog", 81, 393, true) && dark) BlackenPicture(SpriteAt(slot::kLogWindow));
    LoadPart(cs, slot::kLogWindowOverlay, "_WinLog_F", 81, 393, true);
    if (NamePlateWanted(*cs.state)) {
        const int x = NameWindow(0) + NameWindow(4) + 81, y = NameWindow(1) + NameWindow(5) + 393;
        if (LoadPart(cs, slot::kLogPlate, "_WinLogNam", x, y, true) && dark) BlackenPicture(SpriteAt(slot::kLogPlate));
        if (LoadPart(cs, slot::kLogPlateOverlay, "_WinLogNam_F", x, y, true))
            if (Sprite* p = SpriteAt(slot::kLogPlate)) p->SetAlpha(255);
    }
    LoadPart(cs, slot::kLogPagePicture, "_WinLogPag", 762, 399, true);
    static const char* const kButtons[] = {"_lVo", "_lCont", "_lPrev", "_lNext", "_lTop", "_lBottom", "_lClose"};
    for (int k = 1; k <= 7; ++k) {
        const int n = slot::kLogButtonBase + k;
        LoadPart(cs, n, kButtons[k - 1], 177, 577, n == slot::kLogContinue || n == slot::kLogClose);
    }
    LoadPart(cs, slot::kLogTooltip, "_lMessage", 0, 0, false);
    if (!set.Window.Window) {
        SetShown(slot::kLogWindow, false);
        SetShown(slot::kLogPlate, false);
    }
    if (!set.Window.Board) {
        SetShown(slot::kLogTextLayout, false);
        SetShown(slot::kLogPagePicture, false);
        SetShown(slot::kLogPlateBoard, false);
    }
}

text::LayoutParams LogParams(int cell, int pitch, int cols, int rows, bool rules) {
    auto& m = Message();
    text::LayoutParams p;
    p.cellW = cell;
    p.pitch = pitch;
    p.cols = std::max(1, cols);
    p.rows = std::max(1, rows);
    p.rules = rules;
    p.indentList = &m.indentList;
    p.kinsokuList = &m.kinsokuList;
    p.givenName = &m.givenName;
    p.familyName = &m.familyName;
    return p;
}

// The log's lines are closer than the message window's, so a line that carries ruby is moved down by
// what its readings need beyond the gap between lines (the readings are 14 pixels tall above their
// line). The first pass notes those lines; the drawing pass shifts each glyph by the room of the
// ruby lines up to its own.
struct RubyRoom : text::LayoutSink {
    explicit RubyRoom(int pitch) : pitch(pitch) {}
    void Glyph(const char*, int, int, int y, bool ruby) override {
        if (!ruby) return;
        const int line = (y + 14) / pitch;  // a reading sits 14 pixels above its line
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
    int Before(int line) const {  // rubied lines up to and including `line`
        return int(std::count_if(lines.begin(), lines.end(), [&](int l) { return l <= line; }));
    }
    int pitch;
    std::vector<int> lines;
};

struct ShiftedSink : text::LayoutSink {
    ShiftedSink(text::LayoutSink& to, const RubyRoom& room, int extra) : to(to), room(room), extra(extra) {}
    void Glyph(const char* b, int n, int x, int y, bool ruby) override {
        const int line = ruby ? (y + 14) / room.pitch : y / room.pitch;
        to.Glyph(b, n, x, y + extra * room.Before(line), ruby);
    }
    text::LayoutSink& to;
    const RubyRoom& room;
    int extra;
};

int RubyExtra(int cell, int pitch) { return std::max(0, 14 - (pitch - cell)); }

// Lays out white text into a surface with the message window's line rules; with `rubyRoom` a line
// with ruby gets the room its readings need (the first line only when `roomAtTop`: above it there is
// nothing to overlap in a box of its own).
text::LayoutResult LayOut(Surface* bm, text::TextFont& font, int x, int y, int cell, int pitch, int cols, int rows,
                          const std::string& t, bool rules, bool rubyRoom = false, bool roomAtTop = true) {
    const text::LayoutParams p = LogParams(cell, pitch, cols, rows, rules);
    text::SurfaceSink sink(bm, &font, x, y, cell, text::ColourState(0xFFFFFF));
    text::LayoutResult r;
    if (!rubyRoom) {
        r = text::Layout(t, p, sink);
    } else {
        RubyRoom room(pitch);
        text::Layout(t, p, room);
        if (!roomAtTop) room.lines.erase(std::remove(room.lines.begin(), room.lines.end(), 0), room.lines.end());
        ShiftedSink shifted(sink, room, RubyExtra(cell, pitch));
        r = text::Layout(t, p, shifted);
    }
    sink.Flush();
    return r;
}

// The height an older entry takes in the log (24-pixel cells, pitch 30, room for ruby), by the same
// rules, without drawing.
int EntryHeight(const std::string& t, int cols) {
    RubyRoom room(30);
    const int lines = std::max(1, text::Layout(t, LogParams(24, 30, cols, 1000, true), room).y / 30);
    return 30 * lines + RubyExtra(24, 30) * int(room.lines.size());
}

// A box sprite of the given size, emptied and placed; the old surface is kept when it fits.
Surface* TextBox(int n, int w, int h, int x, int y) {
    Sprite* s = SpriteAt(n);
    if (!s) return nullptr;
    w = std::clamp(w, 1, 4096);
    h = std::clamp(h, 1, 4096);
    if (!(s->IsLoaded() && !s->IsTextSprite() && s->GetWidth() == w && s->GetHeight() == h))
        if (!s->CreateBox(w, h, 1, 0, 0)) return nullptr;
    Surface* bm = s->GetBitmap();
    if (!bm) return nullptr;
    bm->Fill(0, 0);
    s->SetHasAlpha(1);
    s->SetPosition(x, y);
    s->SetVisible(1);
    return bm;
}

void ShowText(const uint8_t* e) {
    const std::string t = FieldText(e, le::kText, le::kTextSize);
    const bool old = Settings().Log.Old;
    const int d6 = DefinedWindow(0, 6), d7 = DefinedWindow(0, 7);
    Surface* bm = old ? TextBox(slot::kLogTextBox, kSceneWidth, 744, 0, -144)
                        : TextBox(slot::kLogTextBox, DefinedWindow(0, 2), DefinedWindow(0, 3), DefinedWindow(0, 0),
                                  DefinedWindow(0, 1));
    if (Sprite* layout = SpriteAt(slot::kLogTextLayout)) {
        layout->CreateTextSprite(t.c_str(), &text::Fonts().large, 0xFFFFFF, 28, 36, 0, 0, 0);
        layout->SetVisible(0);
    }
    if (!bm) return;
    LayOut(bm, text::Fonts().large, old ? d6 + 81 : d6, old ? d7 + 393 + 144 : d7, 28, 36, DefinedWindow(0, 8),
           DefinedWindow(0, 9), t, true, true, false);
}

void ShowName(const std::string& name) {
    const auto& set = Settings().Window;
    if (name.empty()) {
        for (int n : {slot::kLogPlateBoard, slot::kLogPlate, slot::kLogPlateOverlay}) SetShown(n, false);
        Unload(slot::kLogNameBox);
        Unload(slot::kLogNameLayout);
        return;
    }
    const int bytes = int(name.size());
    int x = 81 + NameWindow(0) + NameWindow(6);
    if (Message().nameCenter) x += NameWindow(8) * 14 - 7 * bytes;
    const int y = 393 + NameWindow(1) + NameWindow(7);
    if (Surface* bm = TextBox(slot::kLogNameBox, bytes * 14 + 28, NameWindow(3) + 28, x, y))
        LayOut(bm, text::Fonts().large, 0, 0, 28, 36, bytes / 2 + 1, NameWindow(9), name, false);
    if (Sprite* layout = SpriteAt(slot::kLogNameLayout)) {
        layout->CreateTextSprite(name.c_str(), &text::Fonts().large, 0xFFFFFF, 28, 36, 0, 0, 0);
        layout->SetVisible(0);
    }
    SetShown(slot::kLogPlateBoard, set.Board);
    SetShown(slot::kLogPlate, set.Window);
    SetShown(slot::kLogPlateOverlay, set.Window);
}

// Older entries stacked above the log window, the newest at the bottom, as far up as the screen
// allows. Places are in the text box, which begins 144 pixels above the screen.
void ShowOlder(const GameState& s, const LogRing& r, int page) {
    Sprite* box = SpriteAt(slot::kLogTextBox);
    Surface* bm = box ? box->GetBitmap() : nullptr;
    if (!bm) return;
    const int cols = DefinedWindow(0, 8), rows = DefinedWindow(0, 9) + 1;
    const std::string bracketOpen = Sj("【"), bracketClose = Sj("】\n");
    // The newest older entry ends 5 pixels above the page's own box: the log window, and the name
    // plate where it stands above the window.
    int top = 393;
    if (Sprite* plate = SpriteAt(slot::kLogPlate); plate && plate->IsLoaded()) top = std::min(top, plate->GetY());
    int y = top - 5 + 144;
    for (int p = page + 1; p <= r.count; ++p) {
        if (PageGoesOn(s, r, p)) continue;  // its text is the start of the newer entry's
        const uint8_t* e = LogEntry(s, EntryOfPage(r, p));
        const std::string name = PageSpeaker(s, r, p);
        std::string t = name.empty() ? "" : name + bracketClose;
        t += FieldText(e, le::kText, le::kTextSize);
        t += '\n';
        y -= EntryHeight(t, cols);
        if (y < 31) break;
        LayOut(bm, text::Fonts().medium, 81, y, 24, 30, cols, rows, t, true, true);
        if (!name.empty()) {
            // the bracket stands beside the name's line, which moves down when it carries ruby
            RubyRoom room(30);
            text::Layout(t, LogParams(24, 30, cols, rows, true), room);
            const int shift = room.Before(0) * RubyExtra(24, 30);
            LayOut(bm, text::Fonts().medium, 81 - 24, y + shift, 24, 30, 2, 1, bracketOpen, false);
        }
    }
}

void ShowCounter(int page, int count) {
    Sprite* s = SpriteAt(slot::kLogPageCounter);
    if (!s) return;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%3d/%d", page, count);
    s->CreateLabel(buf, &text::Fonts().large, 0xFFFFFF, 28, 1);
    s->SetPosition(812, 405);
    s->SetVisible(1);
}

// The engine bytes of the scene that travel with an entry's flags: tints, sp1 mode, effect state.
constexpr size_t kSceneFlagBytes[] = {1194, 1195, 1196, 1197, 2213, 2214, 2215, 2216, 2217, 2218, 2219};

uint8_t EntryFlagByte(const uint8_t* e, size_t recordOffset) { return e[le::kFlags + (recordOffset - state::kFlags)]; }

// What decides the layers: names, fields, pan and the scene's engine bytes, of an entry and of the
// record in the same form.
std::vector<uint8_t> EntryScene(const uint8_t* e) {
    std::vector<uint8_t> v(e + le::kLayerNames, e + le::kLayerFields + le::kLayerFieldBytes);
    v.insert(v.end(), e + le::kPanTarget, e + le::kPanTarget + 2);
    for (size_t off : kSceneFlagBytes) v.push_back(EntryFlagByte(e, off));
    return v;
}

static_assert(state::kLayerX + le::kLayerFieldBytes == state::kPanTarget, "the pan follows the layer fields");

std::vector<uint8_t> RecordScene(const GameState& s) {
    const uint8_t* d = s.data();
    std::vector<uint8_t> v;
    for (int i = 0; i < state::kLayerCount; ++i)
        v.insert(v.end(), d + state::kLayerImage + 64 * size_t(i),
                 d + state::kLayerImage + 64 * size_t(i) + le::kNameSize);
    v.insert(v.end(), d + state::kLayerX, d + state::kLayerX + le::kLayerFieldBytes + 2);
    for (size_t off : kSceneFlagBytes) v.push_back(d[off]);
    return v;
}

// Playing names of a channel, as the record has them.
std::string RecordText(const GameState& s, size_t off) {
    const char* p = reinterpret_cast<const char*>(s.data() + off);
    return std::string(p, strnlen(p, 64));
}

bool StillPlaying(int channel, const std::string& recorded, const std::string& wanted) {
    SoundBuffer* b = Engine().sounds[channel];
    return !wanted.empty() && recorded == wanted && b && b->IsLoaded() && b->IsPlaying();
}

int HoveredButton(Interpreter& cs, int* hiddenHover) {
    int hovered = 0;
    *hiddenHover = 0;
    for (int k = 1; k <= 7; ++k) {
        Sprite* s = SpriteAt(slot::kLogButtonBase + k);
        if (!s || !s->IsLoaded()) continue;
        s->SetFrame(0);
        if (s->IsVisible()) {
            if (!hovered && s->HitTest(cs.sceneMouseX, cs.sceneMouseY)) hovered = k;
        } else if (!*hiddenHover) {
            s->SetVisible(1);
            if (s->HitTest(cs.sceneMouseX, cs.sceneMouseY)) *hiddenHover = k;
            s->SetVisible(0);
        }
    }
    if (hovered) SpriteAt(slot::kLogButtonBase + hovered)->SetFrame(1);
    return hovered;
}

// The guide character's voice for a log button: columns 11 to 17 of its row (the icon bar has 1 to
// 10).
void PlayButtonVoice(int button) {
    const auto& guides = sound::Tables().guideVoices;
    const int guide = Settings().Voice.GuideNo;
    if (guide < 0 || size_t(guide) >= guides.size()) return;
    const auto& names = guides[size_t(guide)];
    const size_t column = size_t(10 + button);
    if (column >= names.size() || names[column].empty()) return;
    SoundBuffer* b = Engine().sounds[sound::kSystem];
    const std::string path = "wav\\" + names[column] + ".wav";
    if (b && b->LoadStatic(path.c_str())) {
        b->SetVolume(Settings().Volume.Se2, true);
        b->Play(false);
    }
}

void SaveAndHideScreen() {
    auto& w = Win();
    for (int n = slot::kMessageFirst; n <= slot::kMessageLast; ++n) {
        Sprite* s = SpriteAt(n);
        w.savedMessage[n - slot::kMessageFirst] = s ? s->IsVisible() : 0;
        if (s) s->SetVisible(0);
    }
    for (int n = slot::kScreenFirst; n <= slot::kScreenLast; ++n) {
        Sprite* s = SpriteAt(n);
        w.savedScreens[n - slot::kScreenFirst] = s ? s->IsVisible() : 0;
        if (s) s->SetVisible(0);
    }
}

void RestoreScreen(Interpreter& cs) {
    auto& w = Win();
    for (int n = slot::kMessageFirst; n <= slot::kMessageLast; ++n)
        if (Sprite* s = SpriteAt(n)) s->SetVisible(w.savedMessage[n - slot::kMessageFirst]);
    for (int n = slot::kScreenFirst; n <= slot::kScreenLast; ++n)
        if (Sprite* s = SpriteAt(n)) s->SetVisible(w.savedScreens[n - slot::kScreenFirst]);
    SetShown(slot::kFace, true);
    if (MsgHooks().redrawAffection) MsgHooks().redrawAffection();
    if (Runtime().backgroundOff && cs.state)
        for (int i = 0; i < scene::kPositions; ++i)
            if (i != 4) Unload(scene::SlotOfIndex(*cs.state, i));
}

void Backdrop() {
    Sprite* s = SpriteAt(slot::kLogBackdrop);
    if (!s || !s->CreateBox(kSceneWidth, kSceneHeight, 1, 1, 0)) return;
    // opaque black drawn at the sprite's alpha: the scene shows through at Log/Lumi
    s->GetBitmap()->Fill(0xFF000000u, 0);
    s->SetHasAlpha(1);
    s->GetBitmap()->ComputeOpaqueBounds();
    s->SetPosition(0, 0);
    s->SetAlpha(255 - std::clamp(Settings().Log.Lumi, 0, 255));
    s->SetVisible(1);
}

void CleanUp(Interpreter& cs) {
    auto& b = Backlog();
    Unload(slot::kLogBackdrop);
    b.open = false;
    b.closeRequest = false;
    for (int n = slot::kLogFirst; n <= slot::kLogLast; ++n) Unload(n);
    cs.recordOnly = false;
    cs.ReturnToLastChoiceRequest = cs.QuickLoadRequest = cs.QuickSaveRequest = false;
    if (GameState* st = cs.state) {
        for (int i = 0; i < scene::kPositions; ++i) {
            Sprite* s = SpriteAt(scene::SlotOfIndex(*st, i));
            if (!s || !s->IsLoaded()) continue;
            scene::LayerRecord rec(*st, i);
            s->SetBrightness(rec.Brightness());
            s->SetAlpha(rec.Alpha());
        }
    }
    for (int k = 0; k < sound::kVoiceCount; ++k)
        if (SoundBuffer* v = Engine().sounds[sound::kVoice0 + k]) v->Stop();
    ClearNamePlate();
    if (cs.state) ShowFacePicture(cs, RecordText(*cs.state, state::kVoiceName).c_str());
    if (Runtime().backgroundOff) Unload(slot::kBackground);
    for (int n : slot::kJumpCleared) Unload(n);
    Win().shownScene.clear();
}

}  // namespace

namespace logparts {

void RestoreScene(Interpreter& cs, const uint8_t* e, bool recalling) {
    if (!cs.state) return;
    GameState& s = *cs.state;
    // Neighbouring messages mostly share their scene: the layers are rebuilt only when it changed.
    const std::vector<uint8_t> scene = EntryScene(e);
    auto& w = Win();
    const bool same = !recalling && w.shownScene == scene;
    w.shownScene = scene;
    uint8_t* d = s.data();
    for (size_t off : kSceneFlagBytes) d[off] = EntryFlagByte(e, off);
    for (int i = 0; i < state::kLayerCount; ++i)
        s.PutText(state::kLayerImage + 64 * size_t(i), 64,
                  FieldText(e, le::kLayerNames + le::kNameSize * size_t(i), le::kNameSize).c_str());
    std::memcpy(d + state::kLayerX, e + le::kLayerFields, le::kLayerFieldBytes);
    std::memcpy(d + state::kPanTarget, e + le::kPanTarget, 2);
    if (!same) scene::RebuildScene(cs);
    if (DisplayDevice* dib = Engine().display) {
        const int pan = s.GetI16(state::kPanTarget);
        dib->SetPan(pan);
        dib->SetPanTarget(pan);
        dib->SetPanStep(0);
    }
}

void RestoreSounds(Interpreter& cs, const uint8_t* e) {
    if (!cs.state) return;
    const GameState& s = *cs.state;
    const std::string music = FieldText(e, le::kMusic, le::kNameSize);
    if (!StillPlaying(sound::kMusic, RecordText(s, state::kMusicName), music))
        sound::RestoreMusic(cs, music.c_str(), true);
    struct Channel {
        int n;
        size_t name, loop, recorded;
    };
    constexpr Channel kChannels[] = {{sound::kEffect, le::kSe1, le::kSe1Loop, state::kSe1Name},
                                     {sound::kEffectLoop, le::kSe3, le::kSe3Loop, state::kSe3Name},
                                     {sound::kAdult, le::kSe4, le::kSe4Loop, state::kSe4Name}};
    for (const Channel& c : kChannels) {
        const std::string name = FieldText(e, c.name, le::kNameSize);
        int32_t loop = 0;
        std::memcpy(&loop, e + c.loop, 4);
        if (!StillPlaying(c.n, RecordText(s, c.recorded), name)) sound::RestoreEffect(cs, c.n, name.c_str(), loop != 0);
    }
    const auto& v = Settings().Volume;
    if (v.SexOff && e[le::kVoice] != 0)
        if (SoundBuffer* b = Engine().sounds[sound::kAdult]; b && b->IsLoaded()) b->SetVolume(0, false);
}

void ShowLogPage(Interpreter& cs, int page, bool recalling) {
    if (!cs.state) return;
    GameState& s = *cs.state;
    const LogRing r = ReadLogRing(s);
    if (r.count <= 0) return;
    page = std::clamp(page, 1, r.count);
    const uint8_t* e = LogEntry(s, EntryOfPage(r, page));
    const auto& set = Settings();
    ShowText(e);
    ShowName(PageSpeaker(s, r, page));
    if (set.Log.Old && !recalling) ShowOlder(s, r, page);
    if (set.Log.Cg || recalling) RestoreScene(cs, e, recalling);
    if (set.Log.Bgm || recalling) RestoreSounds(cs, e);
    if (set.Log.Voice && !recalling) {
        // the page's own voice, or silence for a page without one
        for (int k = 0; k < sound::kVoiceCount; ++k)
            if (SoundBuffer* v = Engine().sounds[sound::kVoice0 + k]) v->Stop();
        sound::PlayVoice(cs, FieldText(e, le::kVoice, 64).c_str(), true);
    }
    const bool novel = EntryFlagByte(e, state::kNovelMode) != 0;
    SetShown(slot::kLogWindow, set.Window.Window && !novel);
    SetShown(slot::kLogWindowOverlay, !novel);
    SetShown(slot::kLogTextLayout, false);
    SetShown(slot::kLogPagePicture, set.Window.Board);
    ShowCounter(page, r.count);
}

}  // namespace logparts

bool OpenBacklog(Interpreter& cs) {
    if (!cs.state) return false;
    GameState& s = *cs.state;
    if (logparts::CheckedRing(s).count == 0) return false;
    auto& b = Backlog();
    auto& e = Engine();
    const auto& set = Settings();
    if (set.Skip.Cancel) setAutoMode(false);
    if (set.Skip2.Cancel) setSkipMode(false);

    // the layers already show the newest page's scene unless it changed during the message
    Win().shownScene = RecordScene(s);
    Win().record.assign(s.data(), s.data() + s.size());
    BuildWindow(cs);
    int page = 1;
    logparts::ShowLogPage(cs, page, false);
    SaveAndHideScreen();
    b.open = true;
    b.closeRequest = false;
    Backdrop();
    InputConsumeAll();

    // Holding a paging button or key: after Key/Repeat x 250 ms it moves a page unit every frame.
    int repeatDir = 0;  // +1 older, -1 newer
    bool repeatByMouse = false;
    uint32_t repeatStart = 0;
    auto startRepeat = [&](int dir, bool mouse) {
        repeatDir = dir;
        repeatByMouse = mouse;
        repeatStart = platform::TimeGetTime();
    };
    int hovered = 0;
    int resumePage = 0;
    for (;;) {
        if (FrameIdle(cs, false, true)) {
            b.open = false;
            Win().record.clear();
            return true;
        }
        const LogRing r = ReadLogRing(s);
        const std::string voice = FieldText(LogEntry(s, EntryOfPage(r, page)), le::kVoice, 64);
        const bool hasVoice = !voice.empty() && voice != "-2";
        SetShown(slot::kLogVoice, hasVoice);
        SetShown(slot::kLogTop, page < r.count);
        SetShown(slot::kLogPrevious, page < r.count);
        SetShown(slot::kLogNext, page > 1);
        SetShown(slot::kLogBottom, page > 1);
        int hiddenHover = 0;
        const int over = HoveredButton(cs, &hiddenHover);
        if (Sprite* tip = SpriteAt(slot::kLogTooltip); tip && tip->IsLoaded()) {
            tip->SetVisible(0);
            if (set.Window.Guide && (over || hiddenHover)) {
                tip->SetFrame(over ? over - 1 : hiddenHover + 7);
                tip->SetVisible(1);
            }
        }
        if (over != hovered) {
            if (set.Voice.Guide && over) PlayButtonVoice(over);
            hovered = over;
        }
        cs.Frame();

        uint32_t ev = InputEvents;
        if (ev & InUp) ev |= InLogUp;
        if (ev & InDown) ev |= InLogDown;
        const bool byIcon = set.Log.Icon == 1, byWheel = set.Log.Wheel == 1;
        int target = page;
        bool leave = false, resume = false;
        auto cancel = [&] { (set.Log.Exit ? resume : leave) = true; };
        if (e.menuRequested) {
            leave = true;
        } else if (b.closeRequest) {
            b.closeRequest = false;
            cancel();
        } else if (ev & InCancel) {
            cancel();
        } else if (ev & InDecide) {
            switch (hovered + slot::kLogButtonBase) {
                case slot::kLogVoice: ReplayLogVoice(cs, page); break;
                case slot::kLogContinue: resume = true; break;
                case slot::kLogPrevious:
                    target = OlderPage(s, page, byIcon);
                    startRepeat(+1, true);
                    break;
                case slot::kLogNext:
                    target = NewerPage(s, page, byIcon);
                    startRepeat(-1, true);
                    break;
                case slot::kLogTop: target = r.count; break;
                case slot::kLogBottom: target = 1; break;
                case slot::kLogClose: cancel(); break;
                default: break;
            }
        } else if ((ev & InHome) && hasVoice) {
            ReplayLogVoice(cs, page);
        } else if (ev & InLogUp) {
            target = OlderPage(s, page, byWheel);
            startRepeat(+1, false);
        } else if (ev & InLogDown) {
            if (page == 1) leave = true;
            target = NewerPage(s, page, byWheel);
            startRepeat(-1, false);
        } else if (ev & InEnd) {
            resume = true;
        } else if (repeatDir != 0) {
            const uint32_t held = repeatByMouse ? (InDecide & InputHeld)
                                                : (repeatDir > 0 ? InUp | InLogUp : InDown | InLogDown) & InputHeld;
            const bool onButton = !repeatByMouse || hovered + slot::kLogButtonBase ==
                                                        (repeatDir > 0 ? slot::kLogPrevious : slot::kLogNext);
            if (!held || !onButton) {
                repeatDir = 0;
            } else if (platform::TimeGetTime() - repeatStart >= uint32_t(std::max(0, set.Key.Repeat)) * 250u) {
                target = repeatDir > 0 ? OlderPage(s, page, true) : NewerPage(s, page, true);
            }
        }
        if (ev) InputConsumeAll();
        if (leave || resume) {
            resumePage = resume ? page : 1;
            break;
        }
        if (target != page) {
            page = target;
            logparts::ShowLogPage(cs, page, false);
        }
    }

    const bool recalled = RecallPage(cs, resumePage);
    if (!recalled) {
        // an entry that cannot be resumed (reported): the game goes on as it was before the log
        std::memcpy(s.data(), Win().record.data(), s.size());
        scene::RebuildScene(cs);
        sound::RestoreSoundsFromRecord(cs);
    }
    Win().record.clear();
    RestoreScreen(cs);
    CleanUp(cs);
    return recalled;
}

}  // namespace lumeno::flow
