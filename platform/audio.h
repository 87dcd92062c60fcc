#pragma once
// Sound output and the Vorbis decoder.
//
// The output device pulls interleaved 16-bit frames from a render function. With a window it is an
// SDL audio device and the render function runs on SDL's audio thread; headless it runs on the main
// thread whenever the virtual clock advances and its output goes to --audio-out (48 kHz stereo WAVE).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumeno::platform {

// Fills `frames` interleaved frames of the device's channel count.
using AudioRenderFn = std::function<void(int16_t* out, int frames)>;

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual int Rate() const = 0;
    virtual int Channels() const = 0;
    // Time spent in the render function per call, in microseconds: wall time on the device's thread,
    // CPU time of the calling thread for the headless device (which shares the main thread).
    struct RenderStats {
        uint64_t calls = 0;
        double worst = 0;
        double mean = 0;
        double p999 = 0;  // 99.9th percentile (headless only; 0 otherwise)
    };
    virtual RenderStats Stats() const = 0;
    double WorstRenderMicros() const { return Stats().worst; }
};

// Output device names as the system lists them (UTF-8). Empty headless or without a sound system.
std::vector<std::string> AudioDeviceNames();

// Opens the named device ("" = the default) and starts pulling from `render`. Null when no device can
// be opened; `error` then says why. Headless runs always get the virtual-clock device.
std::unique_ptr<AudioDevice> OpenAudioDevice(const std::string& utf8Name, int rate, int channels,
                                             AudioRenderFn render, std::string* error = nullptr);

// The headless device (also used directly by tests and benchmarks): renders on the virtual clock and
// writes to `wavePath` when it is not empty.
std::unique_ptr<AudioDevice> OpenVirtualAudioDevice(int rate, int channels, AudioRenderFn render,
                                                    const std::string& wavePath);

// Keeps only the pages of the first logical stream of an Ogg byte sequence (encoders may add padding
// streams behind it). Damaged bytes between pages are skipped; a cut page ends the result.
std::vector<uint8_t> FirstOggStream(const uint8_t* data, size_t size);

// Loads the Vorbis decoding library (once per run). VorbisDecoder::Open fails until it is loaded.
bool LoadVorbisCodec(std::string* error = nullptr);

// Decodes an Ogg Vorbis stream held in memory to interleaved signed 16-bit little-endian samples.
class VorbisDecoder {
public:
    VorbisDecoder();
    ~VorbisDecoder();
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    // The stream must stay alive until Close. False when it is not a Vorbis stream.
    bool Open(const uint8_t* data, size_t size);
    void Close();
    bool IsOpen() const;
    int Channels() const;
    int Rate() const;
    // Fills up to `bytes` bytes (whole frames); returns the bytes written, 0 at the end of the stream,
    // -1 on an unrecoverable error. Damaged packets are skipped.
    long Read(uint8_t* out, long bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumeno::platform
