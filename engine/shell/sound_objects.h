#pragma once
// The sound objects as the title reset and the debug drop use them.
#include <string>

namespace lumeno::objects::sound {

void StopAll();
void PlayDropped(const std::string& path);

}  // namespace lumeno::objects::sound
