// Layer positions, layer records, tints and picture lookup shared by the scene commands.
#include "engine/common/ascii.h"
#include "engine/scene/layer_state.h"


#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/render/sprite.h"
#include "engine/script/interpreter.h"

namespace lumeno::scene {

namespace {

// The slot table must hold one entry per record index, so SlotOfIndex can index it directly for
// any index in 0..7.
static_assert(std::size(slot::kPositionSlots) == kPositions);

struct TonePreset {
    int r = 0, g = 0, b = 0;
};
// Stored at which-1 by SetTonePreset and picked by the tone table's preset column (0..2). They
// start at zero, so a matching background tints nothing until a preset is set.
TonePreset g_presets[3];

// Background name -> tone preset (evening, night ...). The game's own rows; ended by a null name.
struct ToneRow {
    const char* name;
    int preset;
};
// The scan in SetToneFromBackground stops at the null-name row.
const ToneRow kToneTable[] = {
    {"bg01a", 0}, {"bg01b", 1}, {"bg01d", 2}, {"bg02a", 0}, {"bg02b", 1}, {"bg02d", 2},
    {"bg03a", 0}, {"bg03b", 1}, {"bg03d", 2}, {nullptr, 0},
};

}  // namespace

// Codes 0..3 keep their value and -1..-3 become 5..7. Any other code, such as 4 or 9, falls to
// index 4.
int IndexOfCode(int code) {
    switch (code) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 2;
        case 3: return 3;
        case -1: return 5;
        case -2: return 6;
        case -3: return 7;
        default: return 4;
    }
}

int SlotOfIndex(const GameState& s, int index) {
    if (index < 0 || index >= kPositions) return -1;
    // Position 1 is the only index whose slot depends on state: slot 10 while the sp1 mode byte is
    // nonzero, else 16.
    if (index == 1) return s.U8(off::kSp1Mode) ? 10 : 16;
    return slot::kPositionSlots[index];
}

int IndexOfSlot(int slot) {
    switch (slot) {
        case 0: return 0;
        case 10:
        case 16: return 1;
        case 12: return 2;
        case 14: return 3;
        case 18: return 4;
        case 2: return 5;
        case 4: return 6;
        case 6: return 7;
        default: return -1;
    }
}

int RedirectSlot(const GameState& s, int slot) {
    // Only kCentreBehind is redirected, and only while the sp1 mode byte is zero.
    return slot == slot::kCentreBehind && s.U8(off::kSp1Mode) == 0 ? slot::kCentre : slot;
}

// The defaults are signed 16-bit values two bytes apart, so kRight (2) reads from kDefSpX + 4.
int DefaultX(const GameState& s, int which) { return s.GetI16(off::kDefSpX + 2 * which); }

bool SlotLoaded(int slot) {
    Sprite* sp = SpriteAt(slot);
    return sp && sp->IsLoaded();
}

void Unload(int slot) {
    if (Sprite* sp = SpriteAt(slot)) sp->Clear();
}

void SwapSprites(int a, int b) {
    if (a < 0 || b < 0 || a >= kSpriteCount || b >= kSpriteCount) return;
    std::swap(Engine().sprites[a], Engine().sprites[b]);
}

int EffectStep() {
    static const int kTable[12] = {128, 64, 32, 24, 16, 12, 8, 6, 4, 3, 2, 1};
    int i = Settings().Effect.Speed;
    // The sign of the speed is ignored and its size is clamped to 0..11. For example, -3 gives 24
    // and 20 gives 1.
    if (i < 0) i = -i;
    return kTable[std::clamp(i, 0, 11)];
}

bool Direct3D() { return Engine().renderMode == RenderMode::Accelerated; }

void SetTint123(GameState& s, int r, int g, int b) {
    // Going through int8_t stores a negative tint as its two's-complement byte, so -20 becomes
    // 236. ApplyTint reads it back as signed.
    s.PutU8(off::kTint123, static_cast<uint8_t>(static_cast<int8_t>(r)));
    s.PutU8(off::kTint123 + 1, static_cast<uint8_t>(static_cast<int8_t>(g)));
    s.PutU8(off::kTint123 + 2, static_cast<uint8_t>(static_cast<int8_t>(b)));
}

void ClearTint123(GameState& s) { SetTint123(s, 0, 0, 0); }

void SetToneFromBackground(GameState& s, const std::string& name) {
    // The name match ignores ASCII case and the first matching row wins. A name with no row clears
    // the tint.
    for (const ToneRow* row = kToneTable; row->name; ++row) {
        if (AsciiCaseCompare(row->name, name.c_str()) == 0) {
            const TonePreset& p = g_presets[row->preset];
            SetTint123(s, p.r, p.g, p.b);
            return;
        }
    }
    ClearTint123(s);
}

void SetTonePreset(int which, int r, int g, int b) {
    // A preset number outside 1..3 is ignored.
    if (which < 1 || which > 3) return;
    g_presets[which - 1] = {r, g, b};
}

void ResetTonePresets() {
    for (auto& p : g_presets) p = {};
}

void ApplyTint(const GameState& s, int slot) {
    Sprite* sp = SpriteAt(slot);
    if (!sp || !sp->IsLoaded()) return;
    auto i8 = [&](size_t o) { return static_cast<int>(static_cast<int8_t>(s.U8(o))); };
    if (slot >= slot::kCentreBehind && slot <= slot::kCentre + 1) {  // the characters, outgoing ones too
        int h = i8(off::kHsv123), sa = i8(off::kHsv123 + 1), v = i8(off::kHsv123 + 2);
        // Hue is stored halved, so a stored 45 is applied as 90. HSV goes before RGB, and each is
        // skipped when all three values are zero.
        if (h || sa || v) sp->AdjustHsv(2 * h, sa, v);
        int r = i8(off::kTint123), g = i8(off::kTint123 + 1), b = i8(off::kTint123 + 2);
        if (r || g || b) sp->AdjustRgb(r, g, b);
    } else if (slot == slot::kFront) {
        int r = i8(off::kTint4), g = i8(off::kTint4 + 1), b = i8(off::kTint4 + 2);
        if (r || g || b) sp->AdjustRgb(r, g, b);
    }
}

bool IsNoPicture(const std::string& name) { return name.empty() || AsciiCaseCompare(name.c_str(), "NULL") == 0; }

std::string ResolveName(Interpreter& cs, const std::string& word) {
    std::string name = word;
    cs.SubstituteWord(&name);
    // Needs at least one character after "&F". "&F12" evaluates "12" and copies flag bytes from
    // flag 12 on, stopping at a zero byte, the last flag or 63 characters.
    if (name.size() > 2 && name[0] == '&' && (name[1] == 'F' || name[1] == 'f')) {
        int n = cs.Evaluate(name.c_str() + 2);
        std::string text;
        // With no state or an out-of-range flag number, the text stays empty, so the name resolves
        // to "".
        if (cs.state && n >= 0 && n < state::kFlagCount) {
            for (int k = n; k < state::kFlagCount && text.size() < 63; ++k) {
                uint8_t c = cs.state->Flag(k);
                if (!c) break;
                text.push_back(static_cast<char>(c));
            }
        }
        name = text;
    }
    if (IsNoPicture(name)) return "";
    return name;
}

bool FindPicture(Interpreter& cs, const std::string& name, bool psdFirst, std::string* path, bool quiet) {
    std::string first = "cg\\" + name + (psdFirst ? ".psd" : ".bmp");
    std::string second = "cg\\" + name + (psdFirst ? ".bmp" : ".psd");
    // The first candidate is checked quietly, so only a miss on the second can be reported, and
    // only when quiet is false.
    if (cs.FileExists(first.c_str(), true)) {
        *path = first;
        return true;
    }
    *path = second;
    return cs.FileExists(second.c_str(), quiet);
}

SceneHooks& Callbacks() {
    // One shared hook set, built on first use. Whoever fills it must do so before the layer
    // commands run.
    static SceneHooks hooks;
    return hooks;
}

bool LoadPictureInto(Interpreter& cs, int slot, const std::string& name, bool psdFirst, bool hidden) {
    Sprite* sp = SpriteAt(slot);
    if (!sp) return false;
    bool placeholders = Runtime().makePlaceholders && Callbacks().makePlaceholder;
    std::string path;
    // When placeholders are possible, the lookup is quiet, so a missing picture is not reported
    // before the placeholder replaces it.
    if (!FindPicture(cs, name, psdFirst, &path, placeholders)) {
        if (placeholders && Callbacks().makePlaceholder(slot, name)) {
            // LoadPicture never runs on this path, so a hidden placeholder is hidden with
            // SetVisible instead.
            if (hidden) sp->SetVisible(0);
            return true;
        }
        return false;
    }
    return sp->LoadPicture(path.c_str(), hidden ? 1 : 0);
}

}  // namespace lumeno::scene
