#pragma once
// MidiPlayer: the MIDI player of the `midi` command. The song is synthesised with the General MIDI
// soundfont as it plays and mixed with the other sounds at the music volume. The engine never stops
// it; ReleaseMidi at shutdown frees it before the sound device goes.
#include <memory>
#include <string>

#include "engine/audio/movie_stream.h"

namespace lumeno::platform {
class MidiRenderer;
}

class MidiPlayer {
public:
    MidiPlayer();
    ~MidiPlayer();
    MidiPlayer(const MidiPlayer&) = delete;
    MidiPlayer& operator=(const MidiPlayer&) = delete;

    // Opens and starts a MIDI file (Windows-style path). False with a reason in `error`.
    bool Open(const char* path, std::string* error);
    bool Play(std::string* error);
    // Renders ahead of the play head and follows the music volume; called every pass of the pump.
    void Service();
    void Release();
    bool IsPlaying() const { return playing_; }

private:
    std::unique_ptr<lumeno::platform::MidiRenderer> renderer_;
    lumeno::audio::StreamVoice sound_;
    bool open_ = false;
    bool playing_ = false;
    int64_t end_ = -1;
};

// The one player of the run (created on first use) and its release at shutdown.
MidiPlayer& Midi();
void ReleaseMidi();
// Services the player when one exists (the idle pump calls this every pass).
void ServiceMidi();
