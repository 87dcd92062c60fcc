#include "engine/common/engine.h"

namespace lumeno {

EngineTable& Engine() {
    static EngineTable table;
    return table;
}

}  // namespace lumeno
