// Layer commands: backgrounds, event pictures, characters and their positions; the motions and looks
// of the layers are in layer_motion.cpp. Each command writes its layer records first (the same in
// record-only mode and on screen), then changes the sprites unless the interpreter only records.
#include "engine/common/ascii.h"
#include "engine/scene/layer_commands.h"


#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/records/read_record.h"
#include "engine/render/display_device.h"
#include "engine/render/surface.h"
#include "engine/render/render_hooks.h"
#include "engine/render/sprite.h"
#include "engine/scene/layer_parts.h"
#include "engine/scene/layer_state.h"
#include "engine/scene/transition.h"
#include "engine/script/commands.h"
#include "engine/script/frame_driver.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"

namespace lumeno::scene {

namespace {

using namespace parts;

// ---- backgrounds ------------------------------------------------------------------------------

bool Background(Interpreter& cs, const CommandArgs& a) {
    // Only the plain "bg" row reads its mode from the script. Every bgN row gives the picture
    // count as fixed argument 0 and the mode as fixed argument 1, so the command word is the only
    // thing that tells the two apart.
    const std::string word = a.word;
    cs.SkipCommandWord();
    // The count covers the background plus its characters. For example, bg3 gives 3, so one
    // background name and two character names are read. Any value outside 1..4 is pulled into that
    // range.
    const int count = word == "bg" ? 1 : std::clamp(a.Num(0), 1, 4);
    std::string bg = ReadName(cs);
    std::vector<std::string> ch;
    for (int k = 1; k < count; ++k) ch.push_back(ReadName(cs));
    std::string mode = word == "bg" ? cs.ReadParam() : a.Text(1);
    // An unknown mode is reported and the command ends with its arguments already read. No record
    // or sprite has changed at this point.
    if (!IsTransitionMode(mode)) {
        cs.ReportBadParameter(mode.c_str());
        return true;
    }
    GameState& s = *cs.state;
    SetToneFromBackground(s, bg);
    // Showing again the background already recorded at index 0 (compared case-insensitively) is
    // turned into FADE_NONE. The FADE_NONE branches below then also clear indices 1–3 and unload
    // the scene slots.
    if (AsciiCaseCompare(bg.c_str(), Rec(cs, 0).Image().c_str()) == 0) mode = "FADE_NONE";

    // Records.
    const bool shown = AnyShownRecorded(cs);
    // Every position record is reset first. The mode then decides which image names are cleared as
    // well: 5–7 unless crossfading, 1–3 on FADE_NONE, and 1–3 plus the pan target on FADE_IN over
    // a shown scene.
    for (int i = 0; i < kPositions; ++i) Rec(cs, i).Reset();
    if (mode != "FADE_CROSS")
        for (int i : {5, 6, 7}) Rec(cs, i).SetImage("");
    if (mode == "FADE_NONE")
        for (int i : {1, 2, 3}) Rec(cs, i).SetImage("");
    if (mode == "FADE_IN" && shown) {
        for (int i : {1, 2, 3}) Rec(cs, i).SetImage("");
        s.PutI16(state::kPanTarget, 0);
    }
    if (mode == "FADE_OUT") s.PutI16(state::kPanTarget, 0);
    // Outgoing modes start the background record with an empty name, so the record shows nothing
    // once the fade has ended.
    Rec(cs, 0).Start(Outgoing(mode) ? "" : bg, 0, 0);
    struct Place {
        int index;
        int x;
    };
    std::vector<Place> places;
    // Places pair with ch in reading order. With 3, the first character goes to index 1 at the
    // left default and the second to index 2 at the right. With 4, the order is index 1 at left3,
    // index 3 at center and index 2 at right3. A count of 1 leaves places empty.
    if (count == 2) places = {{1, DefaultX(s, kCenter)}};
    if (count == 3) places = {{1, DefaultX(s, kLeft)}, {2, DefaultX(s, kRight)}};
    if (count == 4) places = {{1, DefaultX(s, kLeft3)}, {3, DefaultX(s, kCenter)}, {2, DefaultX(s, kRight3)}};
    for (size_t k = 0; k < places.size(); ++k) Rec(cs, places[k].index).Start(ch[k], places[k].x, 0);
    // In record-only mode the command stops here, with the records written exactly as on screen.
    if (cs.recordOnly) return true;

    // Screen.
    if (mode == "FADE_IN" && AnySceneSlotLoaded(cs)) {
        if (!Transition(cs, "FADE_OUT", 0, 10, 12, 14)) return GoOn();
    } else if (mode == "MOSAIC_IN" && SlotLoaded(0)) {
        if (!Transition(cs, "MOSAIC_OUT", 0)) return GoOn();
    }
    // FADE_NONE drops every scene slot listed here before the new picture is loaded.
    if (mode == "FADE_NONE")
        for (int slot : {2, 4, 6, 10, 12, 14, 16}) Unload(slot);
    // With a lone background, LoadLayer runs the mode itself. Slots 2, 4 and 6 are kept only for a
    // crossfade.
    if (count == 1) {
        if (mode != "FADE_CROSS")
            for (int slot : {2, 4, 6}) Unload(slot);
        LoadLayer(cs, 0, bg, mode, {});
        return GoOn();
    }
    // With characters, every picture is loaded with FADE_SET. One Transition then runs the real
    // mode over the background and all character slots together.
    LoadLayer(cs, 0, bg, "FADE_SET", {});
    std::vector<int> slots = {0};
    for (size_t k = 0; k < places.size(); ++k) {
        int slot = Slot(cs, places[k].index);
        LoadArgs la;
        la.x = places[k].x;
        LoadLayer(cs, slot, ch[k], "FADE_SET", la);
        slots.push_back(slot);
    }
    // Transition takes four slots, and unused ones are padded with -1. For example, bg2 gives {0,
    // slot of index 1, -1, -1}.
    slots.resize(4, -1);
    Transition(cs, mode, slots[0], slots[1], slots[2], slots[3]);
    return GoOn();
}

// ---- event pictures ---------------------------------------------------------------------------

bool Event(Interpreter& cs, const CommandArgs& a) {
    // The "ev" row has no fixed mode, so the mode comes from the script. The evN rows supply it as
    // fixed argument 0.
    const bool readsMode = !a.Given(0);
    cs.SkipCommandWord();
    std::string name = ReadName(cs);
    std::string mode = readsMode ? cs.ReadParam() : a.Text(0);
    if (!IsTransitionMode(mode)) {
        cs.ReportBadParameter(mode.c_str());
        return true;
    }
    // Tint 1–3 is cleared and the picture is marked as seen before any record changes.
    ClearTint123(*cs.state);
    MarkSeen(name);
    const bool shown = AnyShownRecorded(cs);
    // FADE_IN empties the character positions 1–3 and 5–7. The pan target is reset only if
    // something was shown, which was checked before this emptying.
    if (mode == "FADE_IN") {
        for (int i : {1, 2, 3, 5, 6, 7}) Empty(cs, i);
        if (shown) cs.state->PutI16(state::kPanTarget, 0);
    }
    // FADE_OUT keeps characters 1–3, empties only 5–7, and always resets the pan target.
    if (mode == "FADE_OUT") {
        for (int i : {5, 6, 7}) Empty(cs, i);
        cs.state->PutI16(state::kPanTarget, 0);
    }
    // Unlike Background, there is no same-picture check here: showing the same event picture again
    // still runs its mode.
    Rec(cs, 0).Start(Outgoing(mode) ? "" : name, 0, 0);
    if (cs.recordOnly) return true;
    // The same fade-out or mosaic-out of the old scene as in Background runs before the new
    // picture is loaded.
    if (mode == "FADE_IN" && AnySceneSlotLoaded(cs)) {
        if (!Transition(cs, "FADE_OUT", 0, 10, 12, 14)) return GoOn();
    } else if (mode == "MOSAIC_IN" && SlotLoaded(0)) {
        if (!Transition(cs, "MOSAIC_OUT", 0)) return GoOn();
    }
    LoadLayer(cs, 0, name, mode, {});
    return GoOn();
}

// ---- characters -------------------------------------------------------------------------------

struct CharPlace {
    // This is the record index the place writes. It does not always follow the order of the names:
    // with three names, the first one goes to index 2.
    int index;
    // An empty name means the position is cleared.
    std::string name;
    int x;
};

bool Characters(Interpreter& cs, const CommandArgs& a) {
    cs.SkipCommandWord();
    GameState& s = *cs.state;
    // The count is 1–3 from the sp rows. Fixed argument 2 is 4 only for sp4_ and -1 for every
    // other row.
    const int count = a.Num(0);
    const std::string mode = a.Text(1);
    if (a.Num(2) == 4) {  // sp4_: the front picture at x = 0
        std::string name = ReadName(cs);
        MarkSeen(name);
        // Only index 4 and slot 18 are touched here, and the other positions keep their pictures.
        Rec(cs, 4).Start(name, 0, 0);
        if (cs.recordOnly) return true;
        LoadLayer(cs, 18, name, "FADE_SET", {});
        return GoOn();
    }
    std::vector<std::string> names;
    // Names are read in script order and then placed by the layout below.
    for (int k = 0; k < count; ++k) names.push_back(ReadName(cs));
    std::vector<CharPlace> places;
    // One name goes to index 1 at center and clears indices 2 and 3. Two names clear index 1 and
    // fill 2 (left) and 3 (right). Three names put the first at index 2 (left3), the second at 1
    // (center) and the third at 3 (right3).
    if (count == 1) places = {{1, names[0], DefaultX(s, kCenter)}, {2, "", 0}, {3, "", 0}};
    else if (count == 2) places = {{1, "", 0}, {2, names[0], DefaultX(s, kLeft)}, {3, names[1], DefaultX(s, kRight)}};
    else places = {{2, names[0], DefaultX(s, kLeft3)}, {1, names[1], DefaultX(s, kCenter)}, {3, names[2], DefaultX(s, kRight3)}};

    // Under FADE_CROSS, a position counts as unchanged when its recorded image matches
    // case-insensitively and its x matches, or when it stays empty. Every other mode treats all
    // three positions as changed. For example, sp2_cf with the same left picture at the same x
    // leaves index 2 alone.
    std::vector<bool> changed;
    for (auto& p : places) {
        LayerRecord r = Rec(cs, p.index);
        bool same = AsciiCaseCompare(r.Image().c_str(), p.name.c_str()) == 0 && (p.name.empty() || r.X() == p.x);
        changed.push_back(!(mode == "FADE_CROSS" && same));
    }
    for (size_t k = 0; k < places.size(); ++k) {
        MarkSeen(places[k].name);
        // Unchanged crossfade positions keep their whole record. An emptied position starts at x
        // 0.
        if (changed[k]) Rec(cs, places[k].index).Start(places[k].name, places[k].name.empty() ? 0 : places[k].x, 0);
    }
    if (cs.recordOnly) return true;

    // Only slots 10, 12 and 14 fade out first. The background in slot 0 stays.
    if (mode == "FADE_IN" && AnySceneSlotLoaded(cs)) {
        if (!Transition(cs, "FADE_OUT", 10, 12, 14)) return GoOn();
    }
    // Only changed positions take part in the crossfade. Clearing a slot that holds nothing is
    // skipped, so every item does something visible.
    if (mode == "FADE_CROSS") {
        std::vector<CrossItem> items;
        for (size_t k = 0; k < places.size(); ++k) {
            int slot = Slot(cs, places[k].index);
            if (!changed[k] || (places[k].name.empty() && !SlotLoaded(slot))) continue;
            items.push_back({slot, places[k].name, places[k].x});
        }
        SpriteCrossFade(cs, items);
        return GoOn();
    }
    // In the other modes, empty positions are unloaded at once. Named ones are loaded with
    // FADE_SET and collected for a single transition.
    std::vector<int> filled;
    for (auto& p : places) {
        int slot = Slot(cs, p.index);
        if (p.name.empty()) {
            Unload(slot);
            continue;
        }
        LoadArgs la;
        la.x = p.x;
        LoadLayer(cs, slot, p.name, "FADE_SET", la);
        filled.push_back(slot);
    }
    // With nothing left to show under FADE_NONE, one frame is presented instead of running a
    // transition.
    if (filled.empty() && mode == "FADE_NONE") {
        PresentFrame(cs);
        return GoOn();
    }
    filled.resize(4, -1);
    // If no slot was filled, no transition runs and the unloads stand as they are.
    if (filled[0] >= 0) Transition(cs, mode, filled[0], filled[1], filled[2], filled[3]);
    return GoOn();
}

bool OnePosition(Interpreter& cs, const CommandArgs& a) {
    cs.SkipCommandWord();
    // The x comes from the row's first fixed argument (the DEFX value), not from the script.
    const int x = a.Num(0);
    // The script gives a position code, which IndexOfCode maps to a record index.
    const int index = IndexOfCode(cs.ReadNumber());
    std::string name = ReadName(cs);
    std::string mode = cs.ReadParam();
    if (!IsTransitionMode(mode)) {
        cs.ReportBadParameter(mode.c_str());
        return true;
    }
    MarkSeen(name);
    // Outgoing modes record an empty image, and an empty or outgoing picture records x 0.
    // LoadLayer below still receives the script's name and x.
    Rec(cs, index).Start(Outgoing(mode) ? "" : name, name.empty() || Outgoing(mode) ? 0 : x, 0);
    if (cs.recordOnly) return true;
    LoadArgs la;
    la.x = x;
    LoadLayer(cs, Slot(cs, index), name, mode, la);
    return GoOn();
}

// The render mode is switched to Software only for this load and restored before the result is
// checked, so the failure path restores it too. On any failure, w and h are left untouched.
bool PictureSize(Interpreter& cs, const std::string& name, int* w, int* h) {
    std::string path;
    if (!FindPicture(cs, name, true, &path, true)) return false;
    Surface bm;
    auto mode = Engine().renderMode;
    Engine().renderMode = RenderMode::Software;  // a memory-only look at the picture
    bool ok = bm.LoadImage(path.c_str(), 1);
    Engine().renderMode = mode;
    if (!ok) return false;
    *w = bm.GetWidth();
    *h = bm.GetHeight();
    return true;
}

// The script supplies a position code, a picture, a loop word and two reals.
bool ScrollingPicture(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    const int index = IndexOfCode(cs.ReadNumber());
    std::string name = ReadName(cs);
    std::string word = cs.ReadParam();
    double pa = ReadReal(cs);
    double pb = ReadReal(cs);
    int mode;
    // NOLOOP, LOOP and LOOP_X become modes 0, 1 and 2. Any other word is reported and nothing is
    // written.
    if (word == "NOLOOP") mode = 0;
    else if (word == "LOOP") mode = 1;
    else if (word == "LOOP_X") mode = 2;
    else {
        cs.ReportBadParameter(word.c_str());
        return true;
    }
    // Only the background position sets the tone from the picture, as Background does.
    if (index == 0) SetToneFromBackground(*cs.state, name);
    MarkSeen(name);
    int x = 0, y = 0, vx, vy, angle = 0;
    // For LOOP_X, pa is an angle in degrees and pb a speed. The sine is negated, so a positive
    // angle gives a negative y velocity. The picture is centred on 512,300: a 200×100 picture
    // starts at x 412, y 250.
    if (mode == 2) {
        angle = static_cast<int>(std::clamp(pa, -32768.0, 32767.0));
        double r = angle * kPi / 180.0;
        vx = Fixed(std::cos(r) * pb);
        vy = Fixed(-std::sin(r) * pb);
        int w = 0, h = 0;
        if (PictureSize(cs, name, &w, &h)) {
            x = 512 - w / 2;
            y = 300 - h / 2;
        }
    } else {
        // For NOLOOP and LOOP, pa and pb are the x and y speeds themselves, converted by Fixed.
        vx = Fixed(pa);
        vy = Fixed(pb);
    }
    LayerRecord r = Rec(cs, index);
    r.Start(name, x, y, vx, vy, mode);
    // The angle is recorded in every mode. It is 0 unless the mode is LOOP_X.
    r.SetAngle(static_cast<int16_t>(angle));
    r.SetRotationCentreMode(0);
    if (cs.recordOnly) return true;
    const int slot = Slot(cs, index);
    // The fields are in order x, y, vx, vy, mode, then the trailing flag.
    LoadArgs la{x, y, vx, vy, mode, true};
    LoadLayer(cs, slot, name, "FADE_SET", la);
    // Rotation is put on the sprite only for LOOP_X. The rotation note keeps the speed clamped to
    // the int16 range.
    if (mode == 2) {
        if (Sprite* sp = SpriteAt(slot); sp && sp->IsLoaded()) {
            sp->SetRotation(static_cast<float>(angle));
            sp->SetRotationCentreMode(0);
            sp->SetRotationNote(static_cast<int>(std::clamp(pb, -32768.0, 32767.0)));
        }
    }
    return GoOn();
}

// ---- sp1 mode, swaps, positions -----------------------------------------------------------------

bool Sp1Mode(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    std::string word = cs.ReadParam();
    int mode;
    if (word == "MODE_FRONT") mode = 0;
    else if (word == "MODE_BEHIND") mode = 1;
    else {
        cs.ReportBadParameter(word.c_str());
        return true;
    }
    GameState& s = *cs.state;
    // The old mode is read before the new one is stored, so comparing them tells whether anything
    // must move.
    const int old = s.U8(off::kSp1Mode);
    s.PutU8(off::kSp1Mode, static_cast<uint8_t>(mode));
    // If the mode is unchanged or index 1 holds no picture, only the state byte changes.
    if (old == mode || !Rec(cs, 1).HasImage()) return true;
    // In record-only mode, both candidate slots 10 and 16 are unloaded instead of being moved.
    if (cs.recordOnly) {
        Unload(10);
        Unload(16);
        return true;
    }
    // MODE_BEHIND uses slot 10 and MODE_FRONT uses slot 16. For example, FRONT to BEHIND gives
    // from 16 and to 10.
    const int from = old ? 10 : 16, to = mode ? 10 : 16;
    // When other characters are shown, the picture is reloaded into the target slot at the source
    // sprite's place, or at the recorded place if there is no source sprite. It is then faded
    // through slot 16.
    if (Rec(cs, 2).HasImage() || Rec(cs, 3).HasImage()) {
        Sprite* src = SpriteAt(from);
        int x = src ? src->GetX() : Rec(cs, 1).X();
        int y = src ? src->GetY() : Rec(cs, 1).Y();
        if (LoadPictureInto(cs, to, Rec(cs, 1).Image(), false, false)) {
            ApplyTint(s, to);
            SpriteAt(to)->SetPosition(x, y);
            SpriteAt(to)->SetHasAlpha(1);
        }
        // Slot 16 carries the change: it fades out going behind and fades in coming to the front.
        bool alive = Transition(cs, mode ? "FADE_OUT" : "FADE_IN", 16);
        // The source slot is unloaded only when the transition reports true.
        if (alive) Unload(from);
        return GoOn();
    }
    // With index 1 shown alone, the two slots are swapped directly, with no fade.
    SwapSprites(10, 16);
    return true;
}

// Offset of a per-position array in the game state, and the byte size of one element. Element i is
// found at off + size * i.
struct Field {
    size_t off, size;
};
// These are the fields SwapRecords exchanges. The largest size, 64, matches the temporary buffer
// it uses.
const Field kFields[] = {
    {state::kLayerImage, 64},          {state::kLayerX, 4},          {state::kLayerY, 4},
    {state::kLayerBrightness, 1},      {state::kLayerAlpha, 1},      {state::kLayerScrollMode, 1},
    {state::kLayerVelocityX, 4},       {state::kLayerVelocityY, 4},  {state::kLayerAngle, 2},
    {state::kLayerZoomX, 4},           {state::kLayerZoomY, 4},      {state::kLayerZoomMode, 1},
    {state::kLayerRotationCentreMode, 1}, {state::kLayerLoopMode, 1}, {state::kLayerLoopInterval, 1},
    {state::kLayerOrbitStep, 4},       {state::kLayerOrbitTilt, 2},  {state::kLayerOrbitRadiusX, 2},
    {state::kLayerOrbitRadiusY, 2},    {state::kLayerOrbitAngle, 4}, {state::kLayerRainDrops, 2},
    {state::kLayerRainAngle, 2},       {state::kLayerRainSpeed, 1},  {state::kLayerRainColour, 4},
};

bool Exchange(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int ia = IndexOfCode(cs.ReadNumber());
    int ib = IndexOfCode(cs.ReadNumber());
    // The records are swapped even in record-only mode. The sprites follow only on screen, and
    // only when the two indices differ.
    SwapRecords(cs, ia, ib);
    if (!cs.recordOnly && ia != ib) SwapSprites(Slot(cs, ia), Slot(cs, ib));
    return true;
}

bool Posi(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    int x = cs.ReadNumber();
    int y = cs.ReadNumber();
    // The place jumps at once with no motion, and the sprite is moved only if one exists in the
    // slot.
    Rec(cs, index).SetX(x);
    Rec(cs, index).SetY(y);
    if (cs.recordOnly) return true;
    if (Sprite* sp = SpriteAt(Slot(cs, index))) sp->SetPosition(x, y);
    return true;
}

}  // namespace

void SwapRecords(Interpreter& cs, int ia, int ib) {
    // Equal or out-of-range indices leave the state unchanged. Each field is swapped through a
    // 64-byte buffer, so no entry in kFields may be larger.
    if (ia == ib || ia < 0 || ib < 0 || ia >= kPositions || ib >= kPositions) return;
    uint8_t* d = cs.state->data();
    for (const Field& f : kFields) {
        uint8_t tmp[64];
        std::memcpy(tmp, d + f.off + f.size * ia, f.size);
        std::memcpy(d + f.off + f.size * ia, d + f.off + f.size * ib, f.size);
        std::memcpy(d + f.off + f.size * ib, tmp, f.size);
    }
}

namespace {

using namespace fix;

// Backgrounds, events, characters and the layer effects.
// Backgrounds, events, characters and their positions.
constexpr CommandRow kLayerCommands[] = {
    {"bg", {}, "ss", K, Background},
    {"bg1", {I(1), S("FADE_NONE")}, "s", H, Background},
    {"bg1_fi", {I(1), S("FADE_IN")}, "s", H, Background},
    {"bg1_cf", {I(1), S("FADE_CROSS")}, "s", H, Background},
    {"bg1_mi", {I(1), S("MOSAIC_IN")}, "s", H, Background},
    {"bg1_", {I(1), S("FADE_SET")}, "s", K, Background},
    {"bg2", {I(2), S("FADE_NONE")}, "ss", H, Background},
    {"bg2_fi", {I(2), S("FADE_IN")}, "ss", H, Background},
    {"bg3", {I(3), S("FADE_NONE")}, "sss", H, Background},
    {"bg3_fi", {I(3), S("FADE_IN")}, "sss", H, Background},
    {"bg4_fi", {I(4), S("FADE_IN")}, "ssss", H, Background},
    {"ev", {NONE()}, "ss", K, Event},
    {"ev1", {S("FADE_NONE")}, "s", H, Event},
    {"ev1_fi", {S("FADE_IN")}, "s", H, Event},
    {"ev1_cf", {S("FADE_CROSS")}, "s", H, Event},
    {"ev1_", {S("FADE_SET")}, "s", K, Event},
    {"exchg", {I(0), I(0), I(0)}, "ss", K, Exchange},
    {"sp", {DEFX(1), I(0), I(0), I(0), I(0)}, "sss", K, OnePosition},
    {"spl", {DEFX(0), I(0), I(0), I(0), I(0)}, "sss", K, OnePosition},
    {"spr", {DEFX(2), I(0), I(0), I(0), I(0)}, "sss", K, OnePosition},
    {"spx_", {}, "sssss", K, ScrollingPicture},
    {"sp4_", {I(1), S("FADE_SET"), I(4)}, "s", K, Characters},
    {"sp1", {I(1), S("FADE_NONE"), I(-1)}, "s", H, Characters},
    {"sp1_fi", {I(1), S("FADE_IN"), I(-1)}, "s", H, Characters},
    {"sp1_cf", {I(1), S("FADE_CROSS"), I(-1)}, "s", H, Characters},
    {"sp1_", {I(1), S("FADE_SET"), I(-1)}, "s", K, Characters},
    {"sp2", {I(2), S("FADE_NONE"), I(-1)}, "ss", H, Characters},
    {"sp2_fi", {I(2), S("FADE_IN"), I(-1)}, "ss", H, Characters},
    {"sp2_cf", {I(2), S("FADE_CROSS"), I(-1)}, "ss", H, Characters},
    {"sp2_", {I(2), S("FADE_SET"), I(-1)}, "ss", K, Characters},
    {"sp3", {I(3), S("FADE_NONE"), I(-1)}, "sss", K, Characters},
    {"sp3_cf", {I(3), S("FADE_CROSS"), I(-1)}, "sss", H, Characters},
    {"sp3_", {I(3), S("FADE_SET"), I(-1)}, "sss", K, Characters},
    {"sp1_mode", {}, "s", K, Sp1Mode},
    {"posi", {I(0), I(0), I(0), I(0)}, "sss", K, Posi},
};

}  // namespace

// Both the picture and motion tables are registered. The layersFinish hook does nothing while no
// script is running.
void RegisterLayerCommands() {
    RegisterCommands(kLayerCommands);
    RegisterMotionCommands();
    auto& h = lumeno::Hooks();
    h.layersBusy = [] { return LayersBusy(); };
    h.layersFinish = [] {
        if (Interpreter* cs = Engine().script) LayersFinish(*cs);
    };
}

void RegisterSceneCommands() {
    RegisterLayerCommands();
    RegisterEffectCommands();
}

}  // namespace lumeno::scene
