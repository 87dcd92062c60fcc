#pragma once
// The sound objects as start-up, the title reset, the debug drop and the tear-down use them.
#include <string>

namespace lumeno::objects::sound {

bool LoadCodec();
bool CreateDevice();
void CreateBuffers();
void StopAll();
void PlayDropped(const std::string& path);
void DestroyBuffers();
void DestroyDevice();
void DestroyCodec();

}  // namespace lumeno::objects::sound
