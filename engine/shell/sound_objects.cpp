#include "engine/shell/sound_objects.h"

#include "engine/audio/ds.h"
#include "engine/audio/midi.h"
#include "engine/audio/wave.h"
#include "engine/common/engine.h"
#include "engine/common/settings.h"

namespace lumeno::objects::sound {

bool LoadCodec() {
    auto* v = new CVorbis;
    Engine().vorbis = v;
    return v->Load("Vorbis.acm");
}

bool CreateDevice() {
    CDS::EnumerateDevices();
    auto* ds = new CDS;
    Engine().ds = ds;
    return ds->Create(nullptr, DSSCL_PRIORITY, 2, 48000, 16);
}

void CreateBuffers() {
    for (auto& b : Engine().sounds) b = new CDSB;
}

void StopAll() {
    for (auto* b : Engine().sounds)
        if (b) b->Stop();
}

void PlayDropped(const std::string& path) {
    CDSB* b = Engine().sounds[5];
    if (!b || !b->LoadStatic(path.c_str())) return;
    b->SetVolume(Settings().Volume.Voice, true);
    b->Play(false);
}

void DestroyBuffers() {
    for (auto& b : Engine().sounds) {
        delete b;
        b = nullptr;
    }
}

void DestroyDevice() {
    ReleaseMidi();
    delete Engine().ds;
    Engine().ds = nullptr;
}

void DestroyCodec() {
    delete Engine().vorbis;
    Engine().vorbis = nullptr;
}

}  // namespace lumeno::objects::sound
