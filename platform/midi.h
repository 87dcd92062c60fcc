#pragma once
// MIDI rendering (FluidSynth): a Standard MIDI File played through a General MIDI soundfont into
// interleaved signed 16-bit stereo, as fast as the caller asks (no device of its own).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumeno::platform {

// The soundfont to use: `configured` when that file exists, else the first of the standard places
// of the system's General MIDI soundfont. Empty when none is installed.
std::string FindSoundFont(const std::string& configured);

class MidiRenderer {
public:
    MidiRenderer();
    ~MidiRenderer();
    MidiRenderer(const MidiRenderer&) = delete;
    MidiRenderer& operator=(const MidiRenderer&) = delete;

    // Loads the soundfont (kept across songs) and starts the song held in memory. False with a reason.
    bool Open(const std::string& soundFont, const std::vector<uint8_t>& midi, int rate, std::string* error);
    void Close();
    bool IsOpen() const;
    // Renders up to `frames` stereo frames; returns the frames written (fewer, then 0, at the end).
    int Render(int16_t* out, int frames);
    bool Finished() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumeno::platform
