#pragma once
// The scene's layer positions and their records in the game state record, the slot each position is
// drawn in, tints and tone presets, picture-name lookup, and the hooks other folders fill in.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/records/layer_record.h"
#include "engine/records/state_record.h"
#include "engine/render/sprite_slots.h"

class Interpreter;
class Sprite;

namespace lumeno::scene {

constexpr int kPositions = 8;

// Scene state bytes outside the layer records.
namespace off {
constexpr size_t kTint4 = 1194;      // i8 x3
constexpr size_t kSp1Mode = 1197;
constexpr size_t kSetEffect = 1198;  // and 1199
constexpr size_t kDefSpX = 2200;     // i16 x5: left, center, right, left3, right3
constexpr size_t kMaskTop = 2211;
constexpr size_t kMaskBottom = 2212;
constexpr size_t kTint123 = 2213;    // i8 x3
constexpr size_t kHsv123 = 2216;     // i8 x3 (hue halved)
constexpr size_t kBgEffect = 2219;
}  // namespace off

enum DefX { kLeft = 0, kCenter = 1, kRight = 2, kLeft3 = 3, kRight3 = 4 };

// Script position code -> record index 0..7.
int IndexOfCode(int code);
// Record index -> sprite slot (position 1 follows the sp1 mode).
int SlotOfIndex(const GameState& s, int index);
// Sprite slot -> record index, -1 for slots without a record (10 and 16 both mean position 1).
int IndexOfSlot(int slot);
// Slot 10 is drawn as 16 while position 1 is in front.
int RedirectSlot(const GameState& s, int slot);
int DefaultX(const GameState& s, int which);

// The layer record of one position (the view lives with the record's layout).
using lumeno::LayerRecord;


bool SlotLoaded(int slot);
void Unload(int slot);
void SwapSprites(int a, int b);

// Effect/Speed -> frames-per-step table value (128 ... 1).
int EffectStep();
bool Direct3D();

// Tints of positions 1-3 (RGB from the tone preset or set_rgb2, HSV from set_hsv) and of position 4.
void SetTint123(GameState& s, int r, int g, int b);
void ClearTint123(GameState& s);
void SetToneFromBackground(GameState& s, const std::string& name);
void SetTonePreset(int which, int r, int g, int b);  // which 1..3
void ResetTonePresets();
// Applies the tints a slot's pictures get (slots 10-17: HSV then RGB of 1-3; slot 18: position 4).
void ApplyTint(const GameState& s, int slot);

// Names as scripts give them: "NULL" and "" mean no picture; a name starting with a two-byte
// character is a defined word; "&Fn" reads the text stored in the flags from Fn on.
std::string ResolveName(Interpreter& cs, const std::string& word);
bool IsNoPicture(const std::string& name);
// "cg\<name>.bmp" then ".psd" (or the other way round); a miss is reported as a script error.
bool FindPicture(Interpreter& cs, const std::string& name, bool psdFirst, std::string* path, bool quiet = false);

// What the layer commands need from the developer tools and the extras, which sit above the scene;
// each default does nothing.
struct SceneHooks {
    // Up to the developer tools: the debug switch that makes placeholder pictures fills the slot and
    // returns true.
    std::function<bool(int slot, const std::string& name)> makePlaceholder;
    // Up to the extras: the CG registry marks a shown picture as seen (and saves the global flags).
    std::function<void(const std::string& name)> markSeen;
};
SceneHooks& Callbacks();

// Loads a picture into a slot, or a placeholder when the debug switch is on. False on a miss
// (reported) or a load failure.
bool LoadPictureInto(Interpreter& cs, int slot, const std::string& name, bool psdFirst, bool hidden);

}  // namespace lumeno::scene
