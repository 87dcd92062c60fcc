#include "engine/shell/sound_objects.h"

namespace lumeno::objects::sound {

bool LoadCodec() { return true; }
bool CreateDevice() { return true; }
void CreateBuffers() {}
void StopAll() {}
void PlayDropped(const std::string&) {}
void DestroyBuffers() {}
void DestroyDevice() {}
void DestroyCodec() {}

}  // namespace lumeno::objects::sound
