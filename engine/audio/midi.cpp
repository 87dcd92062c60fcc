/*
 * Plays one MIDI file. The whole file is read into memory, a platform renderer is opened on it
 * with a soundfont, and rendered PCM is streamed into a StreamVoice ring. Calls must come in the
 * order Open, Play, then Service on every pump pass. Service keeps the ring filled and notes where
 * the song stopped producing audio. Once playback passes that point, it releases the voice and
 * closes the renderer. A single player is created lazily by Midi and destroyed by ReleaseMidi.
 */
#include "engine/audio/midi.h"

#include <memory>
#include <vector>

#include "engine/common/gameconfig.h"
#include "engine/common/settings.h"
#include "engine/resources/file.h"
#include "platform/midi.h"

namespace {
// Used only when the device reports no rate. Play then returns before it creates a voice.
constexpr int kDefaultRate = 44100;
constexpr double kRingSeconds = 2.0;
// Frames requested per Render call. buf holds two int16 samples per frame.
constexpr int kChunk = 1024;
std::unique_ptr<MidiPlayer> g_midi;
}  // namespace

MidiPlayer::MidiPlayer() : renderer_(std::make_unique<lumeno::platform::MidiRenderer>()) {}
MidiPlayer::~MidiPlayer() { Release(); }

// Any previous voice is destroyed first, and open_ stays false on every failure path. Files larger
// than 16 MiB are refused, and an empty file skips the read.
bool MidiPlayer::Open(const char* path, std::string* error) {
    sound_.Destroy();
    open_ = playing_ = false;
    end_ = -1;
    FileHandle f;
    if (!path || !f.Open(path, kOpenRead)) {
        if (error) *error = "cannot open the file";
        return false;
    }
    uint32_t size = f.GetSize();
    if (size > 16u * 1024 * 1024) {
        if (error) *error = "file too large";
        return false;
    }
    std::vector<uint8_t> data(size);
    if (size && f.Read(data.data(), static_cast<int32_t>(size)) != static_cast<int32_t>(size)) {
        if (error) *error = "cannot read the file";
        return false;
    }
    std::string font = lumeno::platform::FindSoundFont(lumeno::GameCfg().GetString("SoundFont"));
    if (font.empty()) {
        if (error) *error = "no General MIDI soundfont installed";
        return false;
    }
    int rate = lumeno::audio::StreamVoice::DeviceRate();
    if (!renderer_->Open(font, data, rate > 0 ? rate : kDefaultRate, error)) return false;
    open_ = true;
    return true;
}

// Service runs before Start, so the ring already holds rendered audio when playback begins.
bool MidiPlayer::Play(std::string* error) {
    if (!open_) {
        if (error) *error = "no MIDI file open";
        return false;
    }
    // Without a sound device the engine runs silent (as it does for every other sound).
    if (lumeno::audio::StreamVoice::DeviceRate() <= 0) return true;
    if (!sound_.Create(kRingSeconds)) {
        if (error) *error = "no free mixer voice";
        return false;
    }
    playing_ = true;
    Service();
    sound_.Start();
    return true;
}

// Fills whatever the ring can take. When the renderer yields nothing, end_ records the write
// position once and the rest is padded with silence. Playback ends after the play head reaches
// end_.
void MidiPlayer::Service() {
    if (!playing_) return;
    const auto& v = lumeno::Settings().Volume;
    sound_.SetLevel(v.BgmOn ? v.Bgm : 0);
    int16_t buf[kChunk * 2];
    for (int writable = sound_.Writable(); writable > 0;) {
        int n = writable < kChunk ? writable : kChunk;
        int got = renderer_->Render(buf, n);
        if (got <= 0) {
            if (end_ < 0) end_ = sound_.Written();
            sound_.WriteSilence(writable);
            break;
        }
        sound_.Write(buf, got);
        writable -= got;
    }
    // The song has been heard to its end: the synthesizer and its soundfont are let go, so a game
    // that played one song does not carry them for the rest of the run.
    if (end_ >= 0 && sound_.Played() >= end_) Release();
}

// renderer_ is closed but kept, so Open can be called again. The destructor also runs this.
void MidiPlayer::Release() {
    sound_.Destroy();
    if (renderer_) renderer_->Close();
    open_ = playing_ = false;
    end_ = -1;
}

MidiPlayer& Midi() {
    if (!g_midi) g_midi = std::make_unique<MidiPlayer>();
    return *g_midi;
}

// Destroys the player. A later Midi() call creates a fresh one.
void ReleaseMidi() {
    g_midi.reset();
}

void ServiceMidi() {
    if (g_midi) g_midi->Service();
}
