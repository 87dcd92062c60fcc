#pragma once
// WAVE files for the tools, the demo build and the tests: plain PCM, and Vorbis-compressed WAVE
// (format tag 0x6751: "fmt " with a cbSize of 8 holding two version words, "fact" with the number
// of sample frames, and the whole Ogg Vorbis stream as "data"). Encoding uses libvorbisenc, loaded
// when first needed.
#include <cstdint>
#include <string>
#include <vector>

namespace lumeno::pack {

struct PcmSound {
    int channels = 2;
    int rate = 44100;
    int bits = 16;              // 8 (unsigned) or 16 (signed little-endian)
    std::vector<uint8_t> data;  // interleaved frames
    uint32_t Frames() const { return channels && bits ? uint32_t(data.size() / (channels * bits / 8)) : 0; }
};

struct WaveOptions {
    bool fmt18 = false;    // write an 18-byte "fmt " (cbSize 0) instead of 16 bytes
    bool fact = false;     // add a "fact" chunk with the frame count
    bool padOdd = true;    // pad odd-sized chunks (false: leave the pad byte out, as some writers do)
};

std::vector<uint8_t> BuildPcmWave(const PcmSound& pcm, const WaveOptions& options = {});
// Reads a PCM WAVE (8 or 16 bits); false with the reason for anything else.
bool ParsePcmWave(const std::vector<uint8_t>& file, PcmSound* out, std::string* error = nullptr);

// Encodes 16-bit PCM to an Ogg Vorbis stream (quality -0.1 ... 1.0) with the given stream serial.
bool EncodeOggVorbis(const PcmSound& pcm, float quality, std::vector<uint8_t>* ogg, std::string* error = nullptr,
                     uint32_t serial = 0x4C756D65);

// What the identification header and the last page of the first logical stream tell.
struct OggInfo {
    int channels = 0;
    int rate = 0;
    int nominalBitrate = 0;
    uint64_t frames = 0;
};
bool InspectOggVorbis(const std::vector<uint8_t>& ogg, OggInfo* info, std::string* error = nullptr);

// Wraps an Ogg Vorbis stream as a tag 0x6751 WAVE.
std::vector<uint8_t> BuildVorbisWave(const std::vector<uint8_t>& ogg, const OggInfo& info);
// Encodes and wraps in one step.
bool MakeVorbisWave(const PcmSound& pcm, float quality, std::vector<uint8_t>* wave, std::string* error = nullptr);

// The demo's sounds, made by code: a looping music track, a chime effect and a short voice.
PcmSound SynthMusic();
PcmSound SynthEffect();
PcmSound SynthVoice();

}  // namespace lumeno::pack
