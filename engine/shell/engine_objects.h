#pragma once
// The start-up sequence's view of the engine objects: creating, using and destroying each one.
// Kept apart from the main form so the form reads as the sequence it is. The objects have one
// owner here; the engine table only points at them.
#include <cstdint>
#include <string>

namespace lumeno::objects {

void SeedRandom(uint32_t seed);     // the script's random generator
bool CreateDisplay(bool forceGdi);     // DisplayDevice::Create with the main window
void SetWindowed(bool windowed);       // DisplayDevice::SetWindowed(windowed, 1024, 600, 32)
void SetPan(int pan);
void SuspendDrawing(bool on);         // around a window/full-screen switch
void CreateInterpreter();
void CreateSprites();
bool LoadCodec();                      // the Vorbis decoder
bool CreateSoundDevice();              // 48 kHz, 16 bit, stereo
void CreateSoundBuffers();
bool CreateArchives();                 // scr, cg and wav archives, not yet opened; false when memory ran out
void LoadReadRecord();                 // "SaveXXX.dat"
bool SaveReadRecord();
bool LoadFirstScript();                // "scr\\_Open.scr", tracked, bound to the state record
void AutoSkipOff();
void RecordOnlyOff();
void DebugBranchModesOff();
void ClearFlagsAndLayerNames();
void ClearTitleFlags();                // F2034 and F2023
void ClearSpritesAndStopSounds();
void DrawOneFrame();
void SetCurrentScriptName(const char* name);
// One interpreter step; false when the run must end.
bool Step();
void Paint();                          // the window needs its contents again
void RenderReset();
void DropFile(const std::string& path);
// Tear-down of every object, in a fixed order: interpreter, sound buffers, MIDI and the sound device,
// sprites, display, codec, archives.
void DestroyAll();

}  // namespace lumeno::objects
