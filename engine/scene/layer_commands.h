#pragma once
// Registration of the scene commands (layers, transitions, screen effects) into the command table,
// and the all_wait hooks of the interpreter. Called once at start-up, after the interpreter exists.
class Interpreter;
class Sprite;

namespace lumeno::scene {

// The layer words: pictures (layer_commands.cpp) and motions and looks (layer_motion.cpp).
void RegisterLayerCommands();
void RegisterMotionCommands();
void RegisterEffectCommands();
// Both of the above.
void RegisterSceneCommands();

// all_wait: whether a layer still moves, fades or zooms, and putting every layer that does not
// scroll at its recorded place, alpha and brightness.
bool LayersBusy();
void LayersFinish(Interpreter& cs);

// Moves a slot's sprite vertically by step pixels a frame until it reaches y (false on quitting).
bool MoveVertically(Interpreter& cs, int slot, int y, int step);
// Animation mode 0 stop, 1 play once, 2 loop, with the frame interval.
void ApplyLoop(Sprite* sp, int mode, int interval);

// Swaps two layer records field by field (exchg and the slides).
void SwapRecords(Interpreter& cs, int indexA, int indexB);

}  // namespace lumeno::scene
