#pragma once
// The scene's layer positions and their records in the game state record, the slot each position is
// drawn in, tints and tone presets, picture-name lookup, and the hooks other folders fill in.
#include <cstdint>
#include <functional>
#include <string>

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

// The layer record of one position.
class LayerRecord {
public:
    LayerRecord(GameState& s, int index) : s_(s), i_(index) {}
    std::string Image() const;
    void SetImage(const std::string& name);
    bool HasImage() const { return s_.U8(state::kLayerImage + 64 * i_) != 0; }
    int32_t X() const { return s_.GetI32(state::kLayerX + 4 * i_); }
    int32_t Y() const { return s_.GetI32(state::kLayerY + 4 * i_); }
    void SetX(int32_t v) { s_.PutI32(state::kLayerX + 4 * i_, v); }
    void SetY(int32_t v) { s_.PutI32(state::kLayerY + 4 * i_, v); }
    uint8_t Brightness() const { return s_.U8(state::kLayerBrightness + i_); }
    void SetBrightness(uint8_t v) { s_.PutU8(state::kLayerBrightness + i_, v); }
    uint8_t Alpha() const { return s_.U8(state::kLayerAlpha + i_); }
    void SetAlpha(uint8_t v) { s_.PutU8(state::kLayerAlpha + i_, v); }
    uint8_t ScrollMode() const { return s_.U8(state::kLayerScrollMode + i_); }
    void SetScrollMode(uint8_t v) { s_.PutU8(state::kLayerScrollMode + i_, v); }
    int32_t VelocityX() const { return s_.GetI32(state::kLayerVelocityX + 4 * i_); }
    int32_t VelocityY() const { return s_.GetI32(state::kLayerVelocityY + 4 * i_); }
    void SetVelocity(int32_t vx, int32_t vy) {
        s_.PutI32(state::kLayerVelocityX + 4 * i_, vx);
        s_.PutI32(state::kLayerVelocityY + 4 * i_, vy);
    }
    int16_t Angle() const { return s_.GetI16(state::kLayerAngle + 2 * i_); }
    void SetAngle(int16_t v) { s_.PutI16(state::kLayerAngle + 2 * i_, v); }
    float ZoomX() const { return s_.GetF32(state::kLayerZoomX + 4 * i_); }
    float ZoomY() const { return s_.GetF32(state::kLayerZoomY + 4 * i_); }
    void SetZoom(float zx, float zy) {
        s_.PutF32(state::kLayerZoomX + 4 * i_, zx);
        s_.PutF32(state::kLayerZoomY + 4 * i_, zy);
    }
    uint8_t ZoomMode() const { return s_.U8(state::kLayerZoomMode + i_); }
    void SetZoomMode(uint8_t v) { s_.PutU8(state::kLayerZoomMode + i_, v); }
    uint8_t RotationCentreMode() const { return s_.U8(state::kLayerRotationCentreMode + i_); }
    void SetRotationCentreMode(uint8_t v) { s_.PutU8(state::kLayerRotationCentreMode + i_, v); }
    uint8_t LoopMode() const { return s_.U8(state::kLayerLoopMode + i_); }
    void SetLoopMode(uint8_t v) { s_.PutU8(state::kLayerLoopMode + i_, v); }
    uint8_t LoopInterval() const { return s_.U8(state::kLayerLoopInterval + i_); }
    void SetLoopInterval(uint8_t v) { s_.PutU8(state::kLayerLoopInterval + i_, v); }
    float OrbitStep() const { return s_.GetF32(state::kLayerOrbitStep + 4 * i_); }
    int16_t OrbitTilt() const { return s_.GetI16(state::kLayerOrbitTilt + 2 * i_); }
    int16_t OrbitRadiusX() const { return s_.GetI16(state::kLayerOrbitRadiusX + 2 * i_); }
    int16_t OrbitRadiusY() const { return s_.GetI16(state::kLayerOrbitRadiusY + 2 * i_); }
    float OrbitAngle() const { return s_.GetF32(state::kLayerOrbitAngle + 4 * i_); }
    void SetOrbit(float step, int16_t tilt, int16_t rx, int16_t ry, float angle) {
        s_.PutF32(state::kLayerOrbitStep + 4 * i_, step);
        s_.PutI16(state::kLayerOrbitTilt + 2 * i_, tilt);
        s_.PutI16(state::kLayerOrbitRadiusX + 2 * i_, rx);
        s_.PutI16(state::kLayerOrbitRadiusY + 2 * i_, ry);
        SetOrbitAngle(angle);
    }
    void SetOrbitAngle(float a) { s_.PutF32(state::kLayerOrbitAngle + 4 * i_, a); }
    int16_t RainDrops() const { return s_.GetI16(state::kLayerRainDrops + 2 * i_); }
    int16_t RainAngle() const { return s_.GetI16(state::kLayerRainAngle + 2 * i_); }
    uint8_t RainSpeed() const { return s_.U8(state::kLayerRainSpeed + i_); }
    int32_t RainColour() const { return s_.GetI32(state::kLayerRainColour + 4 * i_); }
    void SetRain(int16_t drops, int16_t angle, uint8_t speed, int32_t colour) {
        s_.PutI16(state::kLayerRainDrops + 2 * i_, drops);
        s_.PutI16(state::kLayerRainAngle + 2 * i_, angle);
        s_.PutU8(state::kLayerRainSpeed + i_, speed);
        s_.PutI32(state::kLayerRainColour + 4 * i_, colour);
    }
    // Every field to its reset value except the picture name.
    void Reset();
    // Reset with a new picture name (a new picture always starts from a reset entry).
    void Start(const std::string& name, int x, int y, int vx = 0, int vy = 0, int scroll = 0);
    int index() const { return i_; }

private:
    GameState& s_;
    int i_;
};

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
