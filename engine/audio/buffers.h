#pragma once
// Buffers of decoded sound. Growing one leaves the new elements uninitialised: decoded or converted
// samples are written over them before anything reads them.
#include <cstdint>

#include "engine/common/buffers.h"

namespace lumeno::audio {

using ByteBuffer = DefaultInitVector<uint8_t>;
using SampleBuffer = DefaultInitVector<int16_t>;

}  // namespace lumeno::audio
