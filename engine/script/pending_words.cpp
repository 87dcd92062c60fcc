// Words that have no effect in this engine: `macro` and `set_ff` read their parameter and do
// nothing, so a script that uses them keeps its place.
#include "engine/script/commands.h"

namespace lumeno {

namespace {

using namespace fix;

constexpr CommandRow kPending[] = {
    {"macro", {}, "s", K, nullptr},
    {"set_ff", {}, "s", K, nullptr},
};

}  // namespace

std::span<const CommandRow> PendingCommandRows() { return kPending; }

}  // namespace lumeno
