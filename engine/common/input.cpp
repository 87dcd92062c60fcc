/*
 * Defines the shared held and pending input words and the controller fast-skip flag.
 */
#include "engine/common/input.h"

namespace lumeno {

uint32_t InputHeld = 0;
uint32_t InputEvents = 0;
bool PadFastHeld = false;

}  // namespace lumeno
