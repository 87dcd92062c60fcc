/*
 * Stops the buffer of every sound slot, or plays a dropped file once on the first voice slot at
 * the voice volume, for the title reset and the debug drop.
 */
#include "engine/shell/sound_objects.h"

#include "engine/audio/sound_device.h"
#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/sound/sound_commands.h"

namespace lumeno::objects::sound {

void StopAll() {
    for (auto* b : Engine().sounds)
        if (b) b->Stop();
}

void PlayDropped(const std::string& path) {
    SoundBuffer* b = Engine().sounds[lumeno::sound::kVoice0];
    if (!b || !b->LoadStatic(path.c_str())) return;
    b->SetVolume(Settings().Volume.Voice, true);
    b->Play(false);
}

}  // namespace lumeno::objects::sound
