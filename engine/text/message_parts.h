#pragma once
// Pieces of the message window shared by its two source files (the window and the click wait).
class Sprite;

namespace lumeno {
class GameState;

namespace msgparts {
// The running script's state record (null before a script exists).
GameState* State();
// A sprite slot of the engine (null outside 0..kSpriteCount-1).
// Window, name plate, board and icon visibility from the Window settings.
void ApplyVisibilitySettings();
}  // namespace msgparts

}  // namespace lumeno
