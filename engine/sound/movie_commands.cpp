/*
 * Implements the movie and midi script commands and adds them to the command table. movie reads a
 * name, leaves record-only and skip modes, clears the recorded music and releases the music,
 * effect and voice slots. It then runs its own frame loop until the movie ends, a click arrives,
 * the title is requested or the window closes. midi opens and plays a .mid file through Midi() and
 * reports failures under the multimedia error numbers.
 */
#include "engine/sound/movie_commands.h"

#include <string>

#include "engine/audio/sound_device.h"
#include "engine/audio/midi.h"
#include "engine/audio/movie.h"
#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/records/read_record.h"
#include "engine/records/state_record.h"
#include "engine/sound/sound_commands.h"
#include "engine/script/commands.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "platform/encoding.h"
#include "platform/events.h"
#include "platform/host.h"

using lumeno::Msg;

namespace lumeno::movie {

namespace {

// Failed steps of the second player setting are reported with the numbers of the multimedia path.
constexpr int kMciOpen = 11219;
constexpr int kMidiOpen = 11344;
constexpr int kMidiPlay = 11352;

void ReportMci(Interpreter& cs, int number, const std::string& why) {
    cs.ReportError(Msg("ＭＣＩエラー"), why.c_str(), "MCIError", number, cs.lineText);
}

void ReleaseSlot(int n) {
    if (SoundBuffer* b = Engine().sounds[n]) b->Release();
}

bool LeftButtonInPicture() {
    auto& e = Engine();
    return platform::KeyHeld(platform::VK_LBUTTON) && e.mouseX >= 0 && e.mouseX < kSceneWidth && e.mouseY >= 0 &&
           e.mouseY < kSceneHeight;
}

bool CmdMovie(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    std::string name = cs.ReadParam();
    int mode = Settings().Movie.Play;
    // Movie.Play 0 skips movies. 1 only logs an open failure and lets a left click inside the
    // scene end playback. Any other value reports an open failure as an MCI error and plays
    // nothing.
    if (mode == 0) return true;
    if (!Runtime().branchIgnore) {
        if (cs.recordOnly) {
            if (lumeno::Hooks().leaveRecordOnly) lumeno::Hooks().leaveRecordOnly(cs);
            else cs.recordOnly = false;
        }
        setSkipMode(false);
    }
    // Only a name without any dot gets ".mpg": "op" plays "op.mpg", while "op.avi" is kept as it
    // is.
    if (name.find('.') == std::string::npos) name += ".mpg";
    if (!cs.FileExists(name.c_str(), true)) return true;

    // The music name in the record is emptied and loop mode ends, so ServiceSound no longer
    // restarts the music at its loop point. Every music, effect, system, adult and voice slot is
    // released before the player opens.
    if (cs.state) cs.state->PutText(state::kMusicName, 64, "");
    sound::State().loopMode = false;
    for (int n : {sound::kMusic, sound::kEffect, sound::kSystem, sound::kAdult}) ReleaseSlot(n);
    for (int k = 0; k < sound::kVoiceCount; ++k) ReleaseSlot(sound::kVoice0 + k);

    auto& e = Engine();
    MoviePlayer player(1);
    player.Play(nullptr, name.c_str());
    if (!player.Opened()) {
        if (mode != 1) {
            ReportMci(cs, kMciOpen, player.Failure());
            return true;
        }
        platform::LogReport("Movie", platform::ToCp932(name + ": " + player.Failure()));
    }
    e.movieEnded = false;
    e.moviePlaying = true;
    // Each pass pumps events and advances the player. When the player has no picture, moviePlaying
    // is lowered around cs.Frame so the scene is drawn as a normal frame. Otherwise the loop
    // sleeps 16 ms.
    for (;;) {
        if (!cs.Pump()) break;
        player.Update();
        if (player.HandleEvents()) e.movieEnded = true;
        if (InputEvents & InDecide) break;
        if (e.movieEnded || e.titleRequested || e.closing) break;
        if (mode == 1 && LeftButtonInPicture()) break;
        if (player.Present()) {
            platform::SleepMs(16);
        } else {
            // No picture: the scene stays as it is, frames go on.
            e.moviePlaying = false;
            cs.Frame();
            e.moviePlaying = true;
        }
    }
    e.moviePlaying = false;
    // Input gathered during playback is consumed before returning, so the ending click is not seen
    // by the next command. The result is false only when the window is closing.
    InputConsumeAll();
    player.Stop();
    return !e.closing;
}

bool CmdMidi(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    std::string name = cs.ReadParam();
    // Record-only mode reads the name but plays nothing. ".mid" is always appended, so "op" opens
    // "op.mid".
    if (cs.recordOnly) return true;
    name += ".mid";
    if (!cs.FileExists(name.c_str(), false)) return true;
    std::string why;
    // A missing file is skipped with true, but a failure to open or play is reported and returns
    // false.
    if (!Midi().Open(name.c_str(), &why)) {
        ReportMci(cs, kMidiOpen, why);
        return false;
    }
    if (!Midi().Play(&why)) {
        ReportMci(cs, kMidiPlay, why);
        return false;
    }
    return true;
}

}  // namespace

namespace {

using namespace fix;

// Movies and MIDI.
constexpr CommandRow kMovieCommands[] = {
    {"movie", {}, "s", K, CmdMovie},
    {"midi", {}, "s", K, CmdMidi},
};

}  // namespace

// Called from RegisterSoundCommands, after the sound table is registered.
void RegisterMovieCommands() { RegisterCommands(kMovieCommands); }

}  // namespace lumeno::movie
