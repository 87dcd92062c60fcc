#pragma once
// The engine-wide table: the objects created at start-up, the two pools, the process-wide switches
// and the request flags that window handlers set and waiting loops poll. Every subsystem reaches the
// objects through `Engine()`; the pointers are plain views: the shell owns the objects and frees them
// when the main form is destroyed.
#include <cstdint>
#include <functional>

class DisplayDevice;
class SoundDevice;
class Interpreter;
class VorbisCodec;
class Archive;
class Sprite;
class SoundBuffer;

namespace lumeno {

constexpr int kSpriteCount = 400;
constexpr int kSoundBufferCount = 20;
constexpr int kSceneWidth = 1024;
constexpr int kSceneHeight = 600;
// The caption of the engine's message boxes and questions.
constexpr const char* kVersionCaption = "ver 3.51";

enum class RenderMode { Accelerated, Software };

struct EngineTable {
    // objects (null until created)
    DisplayDevice* display = nullptr;
    SoundDevice* soundDevice = nullptr;
    Interpreter* script = nullptr;
    VorbisCodec* vorbis = nullptr;
    Archive* scrArc = nullptr;
    Archive* cgArc = nullptr;
    Archive* wavArc = nullptr;
    Sprite* sprites[kSpriteCount] = {};
    SoundBuffer* sounds[kSoundBufferCount] = {};

    // process-wide switches
    bool debugMode = false;
    bool forceGdi = false;
    bool hasVectorUnit = true;
    RenderMode renderMode = RenderMode::Software;

    // main form state polled by the waiting loops
    bool closing = false;
    bool titleRequested = false;
    bool menuRequested = false;
    bool fontsChanged = false;
    bool displayToggled = false;
    int mouseX = 0, mouseY = 0;
    bool movieEnded = false;
    bool moviePlaying = false;
    // Game-flow screens that are running, set by those screens: the title menu, the in-game option
    // screen and a recollection replay (saving is off while any of them runs), and the extras menu
    // (no popup menu).
    bool titleMenuRunning = false;
    bool extrasRunning = false;
    bool optionScreenRunning = false;
    bool replayRunning = false;

    // Up to the main form, which owns the window: serve pending window events (the message pump the
    // frame driver runs each frame). Tests put their scripted events in here.
    std::function<void()> processMessages;
};

EngineTable& Engine();
// The sprite in a slot (see engine/render/sprite_slots.h), or null for a slot outside the pool or before
// the sprites are made.
Sprite* SpriteAt(int slot);

// Run-time switches of the developer tools and the frame-rate measurement (engine memory, not
// saved).
struct ScriptRuntime {
    bool endReportArmed = true;
    // Debug switches of the developer tools.
    bool branchIgnore = false;
    bool autoPickChoice = false;
    bool backgroundOff = false;
    bool voiceCheck = false;
    bool allExtras = false;
    bool makePlaceholders = false;
    int debugLineTarget = 0;
    // Frame-rate measurement.
    uint32_t frameCounter = 0;
    uint32_t lastMeasure = 0;
    int32_t frameRate = 0;
};
ScriptRuntime& Runtime();

}  // namespace lumeno
