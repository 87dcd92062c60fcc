#pragma once
// A view of one position's layer record in the game state record: its picture name and its look
// (place, brightness, alpha, scrolling, zoom, rotation, loop, orbit, rain), read and written by name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/records/state_record.h"

namespace lumeno {

// The layer record of one position (0..7).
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

namespace state {
// The per-position fields of the look from brightness on, with their widths, in the record's order:
// what a backlog entry's snapshot gives back to a position.
struct LayerField {
    size_t offset;
    size_t width;
};
constexpr LayerField kLayerLookFields[] = {
    {kLayerBrightness, 1},   {kLayerAlpha, 1},         {kLayerScrollMode, 1},  {kLayerVelocityX, 4},
    {kLayerVelocityY, 4},    {kLayerAngle, 2},         {kLayerZoomX, 4},       {kLayerZoomY, 4},
    {kLayerZoomMode, 1},     {kLayerRotationCentreMode, 1}, {kLayerLoopMode, 1}, {kLayerLoopInterval, 1},
    {kLayerOrbitStep, 4},    {kLayerOrbitTilt, 2},     {kLayerOrbitRadiusX, 2}, {kLayerOrbitRadiusY, 2},
    {kLayerOrbitAngle, 4},   {kLayerRainDrops, 2},     {kLayerRainAngle, 2},   {kLayerRainSpeed, 1},
    {kLayerRainColour, 4},
};
// The layer fields of all eight positions, x to rain colour, as one block.
constexpr size_t kLayerFieldsBytes = kPanTarget - kLayerX;  // 448
}  // namespace state

}  // namespace lumeno
