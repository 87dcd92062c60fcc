#pragma once
// Rebuilding the scene's eight layers from the layer records of the state record (after loading a
// game, leaving the backlog, ending record-only mode).
class Interpreter;

namespace lumeno::scene {

// Unloads and reloads every position's sprite from its record: rain, or the picture at its place
// with its tint, motion, scroll, rotation, zoom, animation and orbit, and with `brightnessAndAlpha`
// its recorded brightness and alpha (else full ones). Pictures that are missing are reported like
// any picture command's.
void RebuildScene(Interpreter& cs, bool brightnessAndAlpha = true);

}  // namespace lumeno::scene
