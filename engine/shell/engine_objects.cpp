#include "engine/shell/engine_objects.h"

#include <vector>

#include "engine/common/engine.h"
#include "platform/host.h"
#include "platform/video.h"

namespace lumeno::objects {
namespace {

// Until the display device exists the window shows black frames.
void PresentBlack() {
    static std::vector<uint32_t> black(kSceneWidth * kSceneHeight, 0xFF000000u);
    platform::PresentPixels(black.data(), kSceneWidth * 4);
}

}  // namespace

void SeedRandom(uint32_t) {}
bool CreateDisplay(bool) { return true; }
void SetWindowed(bool) {}
void SetPan(int) {}
void CreateInterpreter() {}
void CreateSprites() {}
bool LoadCodec() { return true; }
bool CreateSoundDevice() { return true; }
void CreateSoundBuffers() {}
void LoadReadRecord() {}
bool SaveReadRecord() { return true; }
bool LoadFirstScript() { return false; }
void AutoSkipOff() {}
void RecordOnlyOff() {}
void DebugBranchModesOff() {}
void ClearFlagsAndLayerNames() {}
void ClearTitleFlags() {}
void ClearSpritesAndStopSounds() {}
void DrawOneFrame() { PresentBlack(); }
void SetCurrentScriptName(const char*) {}

bool Step() {
    PresentBlack();
    platform::SleepMs(16);
    return true;
}

void Paint() { PresentBlack(); }
void RenderReset() {}
void DropFile(const std::string&) {}
void DestroyInterpreter() {}
void DestroySoundBuffers() {}
void DestroySoundDevice() {}
void DestroySprites() {}
void DestroyDisplay() {}
void DestroyCodec() {}

}  // namespace lumeno::objects
