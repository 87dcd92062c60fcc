#pragma once
// The software mixer behind SoundDevice: up to kMaxVoices sound buffers of any rate, 8- or 16-bit, mono or
// stereo, mixed into interleaved 16-bit stereo at the device rate. Attenuation is in hundredths of a
// decibel (0 full, -10000 silent) for the voices, their pan and the master volume.
//
// Threads: Render runs on the device's thread; everything else on the main thread. One mutex guards
// the voice table and is held by the main thread only for a few assignments, never while decoding or
// allocating, so a busy main thread cannot starve the device.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/audio/buffers.h"

namespace lumeno::audio {

// VolumeTable[i] = round(2000 * log10((256 - i) / 256)) for i < 255, VolumeTable[255] = -10000.
extern const int VolumeTable[256];
// Level 0-255 (clamped) to attenuation.
int LevelToAttenuation(int level);
// Attenuation in hundredths of a decibel to linear gain; -10000 and below is silence.
float AttenuationToGain(int hundredthsDb);

struct PcmFormat {
    int channels = 2;
    int rate = 44100;
    int bits = 16;
    int BlockAlign() const { return channels * bits / 8; }
};

class Mixer {
public:
    static constexpr int kMaxVoices = 64;

    explicit Mixer(int outputRate);

    // A voice plays `size` bytes at `data` (kept by the caller until DestroyVoice). Only the first
    // `available` bytes are played; the rest sounds as silence until published with SetAvailable.
    // -1 when the format is not supported or all voices are in use.
    //
    // Sounds in another format than the device's are converted to it (resampled with four-point cubic
    // interpolation) as their bytes become available, on the calling thread: the device thread only
    // ever adds 16-bit stereo frames at its own rate.
    int CreateVoice(const PcmFormat& format, const uint8_t* data, uint32_t size, uint32_t available);
    // After this returns the device no longer touches the voice's data.
    void DestroyVoice(int voice);
    void SetAvailable(int voice, uint32_t bytes);

    void Play(int voice, bool loop);
    void Stop(int voice);
    bool IsPlaying(int voice) const;
    // Byte offsets into the voice's data (rounded down to whole frames; outside the data: ignored).
    void SetPosition(int voice, uint32_t byteOffset);
    uint32_t GetPosition(int voice) const;
    void SetVolume(int voice, int hundredthsDb);
    int GetVolume(int voice) const;
    // Negative: the right side is attenuated; positive: the left side.
    void SetPan(int voice, int hundredthsDb);
    int GetPan(int voice) const;

    void SetMasterVolume(int hundredthsDb);
    int GetMasterVolume() const;

    int OutputRate() const { return outputRate_; }
    // Fills `frames` interleaved stereo frames.
    void Render(int16_t* out, int frames);

private:
    // Shared with the device thread (under the mutex).
    struct Voice {
        bool used = false;
        const int16_t* frames = nullptr;  // stereo frames at the output rate
        uint64_t totalFrames = 0;
        uint64_t availableFrames = 0;
        uint64_t pos = 0;
        bool playing = false;
        bool loop = false;
        int volume = 0;
        int pan = 0;
        float gainL = 0, gainR = 0;      // what the last render used
        float targetL = 0, targetR = 0;  // what the next render ramps to
    };
    // The main thread's side of a voice: the caller's data and its conversion.
    struct Source {
        const uint8_t* data = nullptr;
        PcmFormat format;
        uint64_t totalFrames = 0;
        uint64_t step = 0;       // source frames per output frame, 32.32 fixed point
        uint64_t converted = 0;  // output frames made so far
        SampleBuffer output;  // frames past `converted` are not played, so not yet written
    };

    void UpdateTargets(Voice& v);
    // Converts what the first `availableFrames` source frames allow; returns the output frames ready.
    uint64_t Convert(Source& s, uint64_t availableFrames);
    void MixVoice(Voice& v, float* acc, int frames);

    int outputRate_;
    mutable std::mutex mutex_;
    Voice voices_[kMaxVoices];
    Source sources_[kMaxVoices];
    int master_ = 0;
    float masterGain_ = 1.0f;
    std::vector<float> acc_;
};

}  // namespace lumeno::audio
