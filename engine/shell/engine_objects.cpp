#include "engine/shell/engine_objects.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/records/read_list.h"
#include "engine/records/state_record.h"
#include "engine/render/dib.h"
#include "engine/render/render_hooks.h"
#include "engine/render/sprite.h"
#include "engine/script/commands.h"
#include "engine/script/hooks.h"
#include "engine/scene/layer_commands.h"
#include "engine/scene/layer_state.h"
#include "engine/scene/scene_rebuild.h"
#include "engine/scene/misc_commands.h"
#include "engine/sound/sound_commands.h"
#include "engine/script/script.h"
#include "engine/shell/input.h"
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

constexpr const char* kReadRecordFile = "SaveXXX.dat";
constexpr const char* kFirstScript = "scr\\_Open.scr";

void PresentBlack() {
    static std::vector<uint32_t> black(kSceneWidth * kSceneHeight, 0xFF000000u);
    platform::PresentPixels(black.data(), kSceneWidth * 4);
}

}  // namespace

void SeedRandom(uint32_t seed) { lumeno::SeedRandom(seed); }

bool CreateDisplay(bool forceGdi) {
    auto* dib = new (std::nothrow) CDIB;
    if (!dib) return false;
    if (!dib->Create(platform::NativeRenderer(), forceGdi ? 1 : 0)) {
        delete dib;
        return false;
    }
    EngineTable& e = Engine();
    e.dib = dib;
    e.renderMode = dib->GetDevice() ? RenderModeKind::Direct3D : RenderModeKind::Gdi;
    // what rendering asks of the layers above it
    render::Hooks& rh = render::RenderHooks();
    rh.pump = [] {
        CScript* cs = Engine().script;
        return cs ? cs->Pump() : !Engine().closing;
    };
    rh.flag = [](int n) -> uint8_t {
        CScript* cs = Engine().script;
        return (cs && cs->state && n >= 0 && n < state::kFlagCount) ? cs->state->Flag(n) : 0;
    };
    // layer kind -> slot, the centre character following the behind mode
    rh.layerSlot = [](int kind) {
        static const int slots[8] = {0, 16, 12, 14, 18, 2, 4, 6};
        CScript* cs = Engine().script;
        if (kind == 1 && cs && cs->state) return scene::SlotOfIndex(*cs->state, 1);
        return kind >= 0 && kind < 8 ? slots[kind] : 0;
    };
    return true;
}

void SetWindowed(bool windowed) {
    if (Engine().dib) Engine().dib->SetWindowed(windowed ? 1 : 0, kSceneWidth, kSceneHeight, 32);
}

void SuspendDrawing(bool on) {
    if (Engine().dib) Engine().dib->Suspend(on ? 1 : 0);
}

void SetPan(int pan) {
    if (Engine().dib) Engine().dib->SetPan(pan);
}

void CreateInterpreter() {
    Engine().script = new CScript;
    // leaving record-only mode shows the scene the records describe
    Hooks().leaveRecordOnly = [](CScript& cs) {
        cs.recordOnly = false;
        scene::RebuildScene(cs);
    };
    MainState().Create();
    // every folder's commands into the table, and the input steps into the waiting loops
    scene::RegisterSceneCommands();
    lumeno::sound::RegisterSoundCommands();
    misc::RegisterMiscCommands();
    InstallInput();
    VerifyCommandTable();
}

void CreateSprites() {
    for (auto& s : Engine().sprites) s = new CDIBSprite;
    Hooks().clearSpritesAndSounds = [] { ClearSpritesAndStopSounds(); };
    Hooks().releaseSprite = [](int slot) {
        if (slot >= 0 && slot < kSpriteCount && Engine().sprites[slot]) Engine().sprites[slot]->Clear();
    };
}

bool LoadCodec() { return sound::LoadCodec(); }
bool CreateSoundDevice() { return sound::CreateDevice(); }
void CreateSoundBuffers() { sound::CreateBuffers(); }

void LoadReadRecord() { ReadList().load(kReadRecordFile); }
bool SaveReadRecord() { return ReadList().save(kReadRecordFile); }

bool LoadFirstScript() {
    CScript* cs = Engine().script;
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
    MainState().SetFlag(2034, 0);
    MainState().SetFlag(2023, 0);
}

void ClearSpritesAndStopSounds() {
    for (auto* s : Engine().sprites)
        if (s) s->Clear();
    sound::StopAll();
}

void DrawOneFrame() {
    if (Engine().script) Engine().script->Frame();
    else PresentBlack();
}

void SetCurrentScriptName(const char* name) { MainState().SetScriptName(name); }

bool Step() {
    CScript* cs = Engine().script;
    if (!cs) {
        PresentBlack();
        platform::SleepMs(16);
        return true;
    }
    return cs->Step();
}

void Paint() {
    // the window shows the last composed frame again; nothing moves on
    if (platform::HasMainWindow()) platform::RepresentLast();
}

void RenderReset() {
    if (Engine().dib) Engine().dib->OnRenderReset();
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
        for (int slot : {10, 14, 16, 18, 20})
            if (e.sprites[slot]) e.sprites[slot]->Clear();
        if (e.sprites[12]) e.sprites[12]->LoadPicture(path.c_str(), 0);
    }
}

void DestroyInterpreter() {
    delete Engine().script;
    Engine().script = nullptr;
}
void DestroySoundBuffers() { sound::DestroyBuffers(); }
void DestroySoundDevice() { sound::DestroyDevice(); }
void DestroySprites() {
    for (auto& s : Engine().sprites) {
        delete s;
        s = nullptr;
    }
}
void DestroyDisplay() {
    delete Engine().dib;
    Engine().dib = nullptr;
}
void DestroyCodec() { sound::DestroyCodec(); }

}  // namespace lumeno::objects
