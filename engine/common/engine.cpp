#include "engine/common/engine.h"

namespace lumeno {

EngineTable& Engine() {
    static EngineTable table;
    return table;
}

ScriptRuntime& Runtime() {
    static ScriptRuntime rt;
    return rt;
}

}  // namespace lumeno
