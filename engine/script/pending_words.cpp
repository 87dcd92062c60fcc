// Words whose screens are not built yet: macros. Until their
// folders give them routines, their rows only read the parameters, so a script keeps its place.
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
