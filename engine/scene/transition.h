#pragma once
// The transition engine shared by the layer and effect commands: fades, mosaics, scroll-outs and
// cross-fades on up to four sprite slots, stepped once per presented frame. The callers write the
// layer records; the engine only changes the sprites.
#include <cstdint>
#include <string>
#include <vector>

class Interpreter;

namespace lumeno::scene {

bool IsTransitionMode(const std::string& mode);

// One presented frame with the idle step; false when the game closes or returns to the title.
bool PresentFrame(Interpreter& cs);

// Per-frame step of the fades: the effect-speed table value divided by the divisor, at least 1.
int FadeStep(int divisor);

// Runs `mode` on the slots (-1 = none; the first is the lead slot). False when the game is closing
// or returning to the title (the layers stay as they are). An unknown mode is reported and nothing
// changes (true).
bool Transition(Interpreter& cs, const std::string& mode, int s0, int s1 = -1, int s2 = -1, int s3 = -1,
                int divisor = 1);

struct LoadArgs {
    int x = 0, y = 0, vx = 0, vy = 0, scroll = 0;
    bool psdFirst = false;
};
// Puts a picture into a slot with the mode's transition (the loader of the layer commands).
bool LoadLayer(Interpreter& cs, int slot, const std::string& name, const std::string& mode, const LoadArgs& a);

// Cross-fade of character slots: each changed slot's old picture moves to the slot above and fades
// out while the new one fades in (blended per pixel when both pictures have the same place and size).
struct CrossItem {
    int slot;
    std::string name;
    int x;
};
bool SpriteCrossFade(Interpreter& cs, const std::vector<CrossItem>& items);

// One row of that per-pixel blend (weight t of a), as the pixel routines' cross-fade computes it.
void BlendRow(uint32_t* d, const uint32_t* a, const uint32_t* b, int n, uint32_t t);

}  // namespace lumeno::scene
