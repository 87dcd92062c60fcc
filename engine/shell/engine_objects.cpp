#include "engine/shell/engine_objects.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/audio/sound_device.h"
#include "engine/audio/midi.h"
#include "engine/audio/wave.h"
#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/flow/backlog.h"
#include "engine/flow/choice_jumps.h"
#include "engine/flow/choices.h"
#include "engine/flow/extras.h"
#include "engine/flow/extras_tables.h"
#include "engine/common/gameconfig.h"
#include "engine/flow/save_data.h"
#include "engine/flow/save_screen.h"
#include "engine/records/file_io.h"
#include "engine/records/read_record.h"
#include "engine/records/state_record.h"
#include "engine/render/display_device.h"
#include "engine/render/render_hooks.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/resources/archive.h"
#include "engine/script/commands.h"
#include "engine/script/hooks.h"
#include "engine/scene/layer_commands.h"
#include "engine/scene/layer_state.h"
#include "engine/scene/scene_rebuild.h"
#include "engine/scene/misc_commands.h"
#include "engine/sound/sound_commands.h"
#include "engine/script/interpreter.h"
#include "engine/shell/debug_tools.h"
#include "engine/shell/input.h"
#include "engine/text/message.h"
#include "engine/shell/sound_objects.h"
#include "platform/host.h"
#include "platform/video.h"

namespace lumeno::objects {
namespace {

// The game state record the interpreter is bound to for the whole run.
GameState& MainState() {
    static GameState state;
    return state;
}

constexpr const char* kFirstScript = "scr\\_Open.scr";

// The one owner of the engine objects. Each is created at its step of start-up (a later step may
// never run when an earlier one fails) and published in the engine table as a plain pointer; all are
// released together, in the order the tear-down has always used.
struct EngineObjects {
    std::unique_ptr<DisplayDevice> dib;
    std::unique_ptr<Interpreter> script;
    std::array<std::unique_ptr<Sprite>, kSpriteCount> sprites;
    std::unique_ptr<VorbisCodec> vorbis;
    std::unique_ptr<SoundDevice> ds;
    std::array<std::unique_ptr<SoundBuffer>, kSoundBufferCount> sounds;
    std::unique_ptr<Archive> scrArc, cgArc, wavArc;

    void Release() {
        EngineTable& e = Engine();
        script.reset();
        e.script = nullptr;
        for (int i = 0; i < kSoundBufferCount; ++i) {
            sounds[i].reset();
            e.sounds[i] = nullptr;
        }
        // MIDI plays through the sound device, so it goes before the device.
        ReleaseMidi();
        ds.reset();
        e.soundDevice = nullptr;
        for (int i = 0; i < kSpriteCount; ++i) {
            sprites[i].reset();
            e.sprites[i] = nullptr;
        }
        dib.reset();
        e.display = nullptr;
        vorbis.reset();
        e.vorbis = nullptr;
        scrArc.reset();
        cgArc.reset();
        wavArc.reset();
        e.scrArc = e.cgArc = e.wavArc = nullptr;
    }
};

EngineObjects& Owned() {
    static EngineObjects objects;
    return objects;
}

// A failed allocation at start-up is reported in the engine's own words instead of ending the process.
template <class T>
T* Create(std::unique_ptr<T>& slot) {
    try {
        slot = std::make_unique<T>();
    } catch (const std::bad_alloc&) {
        slot.reset();
    }
    return slot.get();
}

void PresentBlack() {
    static std::vector<uint32_t> black(kSceneWidth * kSceneHeight, 0xFF000000u);
    platform::PresentPixels(black.data(), kSceneWidth * 4);
}

}  // namespace

void SeedRandom(uint32_t seed) { lumeno::SeedRandom(seed); }

bool CreateDisplay(bool forceGdi) {
    DisplayDevice* dib = Create(Owned().dib);
    if (!dib) return false;
    if (!dib->Create(platform::NativeRenderer(), forceGdi ? 1 : 0)) {
        Owned().dib.reset();
        return false;
    }
    EngineTable& e = Engine();
    e.display = dib;
    e.renderMode = dib->GetDevice() ? RenderMode::Accelerated : RenderMode::Software;
    // what rendering asks of the layers above it
    render::Hooks& rh = render::RenderHooks();
    rh.pump = [] {
        Interpreter* cs = Engine().script;
        return cs ? cs->Pump() : !Engine().closing;
    };
    rh.flag = [](int n) -> uint8_t {
        Interpreter* cs = Engine().script;
        return (cs && cs->state && n >= 0 && n < state::kFlagCount) ? cs->state->Flag(n) : 0;
    };
    // layer kind -> slot, the centre character following the behind mode
    rh.layerSlot = [](int kind) {
        Interpreter* cs = Engine().script;
        if (kind == 1 && cs && cs->state) return scene::SlotOfIndex(*cs->state, 1);
        return kind >= 0 && kind < 8 ? slot::kPositionSlots[kind] : 0;
    };
    return true;
}

void SetWindowed(bool windowed) {
    if (Engine().display) Engine().display->SetWindowed(windowed ? 1 : 0, kSceneWidth, kSceneHeight, 32);
}

void SuspendDrawing(bool on) {
    if (Engine().display) Engine().display->Suspend(on ? 1 : 0);
}

void SetPan(int pan) {
    if (Engine().display) Engine().display->SetPan(pan);
}

void CreateInterpreter() {
    Owned().script = std::make_unique<Interpreter>();
    Engine().script = Owned().script.get();
    // leaving record-only mode shows the scene the records describe
    Hooks().leaveRecordOnly = flow::LeaveRecordOnlyMode;
    // the waits and voice commands below the backlog feed its ring
    flow::InstallBacklogHooks();
    MainState().Create();
    // every folder's commands into the table, and the input steps into the waiting loops
    scene::RegisterSceneCommands();
    lumeno::sound::RegisterSoundCommands();
    misc::RegisterMiscCommands();
    flow::RegisterChoiceCommands();
    flow::RegisterSaveDataCommands();
    flow::RegisterSaveScreenCommands();
    // the jump and quick items are live while a page waits for the player
    MsgHooks().enableWaitMenus = [](bool on) {
        if (Interpreter* cs = Engine().script) flow::RefreshJumpMenus(*cs, on);
    };
    flow::RegisterExtrasCommands();
    InstallInput();
    debug::InstallDebugTools();
    VerifyCommandTable();
    // the title and extras screens' content tables, their bad rows reported by file and line
    flow::LoadAndReportContentTables(*Engine().script, GameCfg());
}

void CreateSprites() {
    for (int i = 0; i < kSpriteCount; ++i) {
        Owned().sprites[i] = std::make_unique<Sprite>();
        Engine().sprites[i] = Owned().sprites[i].get();
    }
    Hooks().clearSpritesAndSounds = [] { ClearSpritesAndStopSounds(); };
    Hooks().releaseSprite = [](int slot) {
        if (slot >= 0 && slot < kSpriteCount && Engine().sprites[slot]) Engine().sprites[slot]->Clear();
    };
}

bool LoadCodec() {
    Owned().vorbis = std::make_unique<VorbisCodec>();
    Engine().vorbis = Owned().vorbis.get();
    return Engine().vorbis->Load("Vorbis.acm");
}

bool CreateSoundDevice() {
    SoundDevice::EnumerateDevices();
    Owned().ds = std::make_unique<SoundDevice>();
    Engine().soundDevice = Owned().ds.get();
    return Engine().soundDevice->Create(nullptr, kPriorityLevel, 2, 48000, 16);
}

void CreateSoundBuffers() {
    for (int i = 0; i < kSoundBufferCount; ++i) {
        Owned().sounds[i] = std::make_unique<SoundBuffer>();
        Engine().sounds[i] = Owned().sounds[i].get();
    }
}

bool CreateArchives() {
    EngineObjects& o = Owned();
    EngineTable& e = Engine();
    e.scrArc = Create(o.scrArc);
    e.cgArc = Create(o.cgArc);
    e.wavArc = Create(o.wavArc);
    return e.scrArc && e.cgArc && e.wavArc;
}

void LoadReadRecord() { ReadList().load(kReadRecordFile); }
bool SaveReadRecord() {
    if (ReadList().save(kReadRecordFile)) return true;
    records::ReportWriteFailure(kReadRecordFile, true);
    return false;
}

bool LoadFirstScript() {
    Interpreter* cs = Engine().script;
    return cs && cs->Load(kFirstScript, &MainState(), 1);
}

void AutoSkipOff() {
    setAutoMode(false);
    setSkipMode(false);
}

void RecordOnlyOff() {
    if (Engine().script) Engine().script->recordOnly = false;
}

void DebugBranchModesOff() {
    Runtime().branchIgnore = false;
    if (Runtime().autoPickChoice) {
        Runtime().autoPickChoice = false;
        if (Hooks().autoPickChoiceOff) Hooks().autoPickChoiceOff();
    }
}

void ClearFlagsAndLayerNames() {
    GameState& st = MainState();
    std::memset(st.Flags(), 0, state::kFlagCount);
    for (int i = 0; i < state::kLayerCount; ++i) st.PutU8(state::kLayerImage + 64 * i, 0);
}

void ClearTitleFlags() {
    MainState().SetFlag(state::kFlagDarkeningSecond, 0);
    MainState().SetFlag(state::kFlagReadTrackingOff, 0);
}

void ClearSpritesAndStopSounds() {
    for (auto* s : Engine().sprites)
        if (s) s->Clear();
    ForgetHiddenWindow();
    sound::StopAll();
}

void DrawOneFrame() {
    if (Engine().script) Engine().script->Frame();
    else PresentBlack();
}

void SetCurrentScriptName(const char* name) { MainState().SetScriptName(name); }

bool Step() {
    Interpreter* cs = Engine().script;
    if (!cs) {
        PresentBlack();
        platform::SleepMs(16);
        return true;
    }
    return cs->Step();
}

void Paint() {
    // the window shows the last composed frame again; nothing moves on
    if (!platform::HasMainWindow()) return;
    // Before the first frame there is nothing to show again: the window, just mapped, waits the
    // moment for it (a stopped start-up, which shows no frame, keeps its idle window painted).
    if (platform::FrameNumber() == 0 && !Engine().closing) return;
    platform::RepresentLast();
}

void RenderReset() {
    if (Engine().display) Engine().display->OnRenderReset();
}

void DropFile(const std::string& path) {
    // Debug drop: a sound plays on the first voice channel; a picture replaces the characters.
    if (path.size() < 4) return;
    std::string ext = path.substr(path.size() - 4);
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".wav") {
        sound::PlayDropped(path);
    } else if (ext == ".bmp" || ext == ".psd") {
        EngineTable& e = Engine();
        for (int s : {slot::kCentreBehind, slot::kRight, slot::kCentre, slot::kFront, slot::kWork})
            if (e.sprites[s]) e.sprites[s]->Clear();
        if (e.sprites[slot::kLeft]) e.sprites[slot::kLeft]->LoadPicture(path.c_str(), 0);
    }
}

void DestroyAll() { Owned().Release(); }

}  // namespace lumeno::objects
