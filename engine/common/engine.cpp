/*
 * Function-local statics make a single engine table and script runtime, each built on first use.
 */
#include "engine/common/engine.h"

namespace lumeno {

EngineTable& Engine() {
    static EngineTable table;
    return table;
}

Sprite* SpriteAt(int slot) { return slot >= 0 && slot < kSpriteCount ? Engine().sprites[slot] : nullptr; }

ScriptRuntime& Runtime() {
    static ScriptRuntime rt;
    return rt;
}

}  // namespace lumeno
