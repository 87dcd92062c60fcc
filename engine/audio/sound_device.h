#pragma once
// SoundDevice: the sound device (one output device and the mixer of the sound buffers). SoundBuffer: one sound
// buffer slot holding a whole decoded sound, with its name, volume, fade and, for music, progressive
// decoding while it plays. Levels are 0-255 everywhere and reach the mixer through VolumeTable.
//
// Everything here runs on the main thread; the mixer renders on the device's thread (see mixer.h).
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/mixer.h"
#include "engine/audio/wave.h"

namespace lumeno::platform {
class AudioDevice;
}
class AudioCodec;

constexpr int kPriorityLevel = 2;
// Bytes of one output chunk of progressive decoding: one second of 44.1 kHz 16-bit stereo.
constexpr uint32_t kStreamChunkBytes = 176400;
// Sounds that decode to less than this get a buffer of kMinBufferBytes instead.
constexpr uint32_t kSmallSoundBytes = 1000;
constexpr uint32_t kMinBufferBytes = 44100;

class SoundDevice {
public:
    static constexpr int kMaxDevices = 10;
    static constexpr int kDescriptionSize = 1024;
    struct DeviceEntry {
        const char* guid = nullptr;  // the device's own name (UTF-8); null = the default device
        char description[kDescriptionSize] = {};  // CP932, as the options dialog lists it
        bool used = false;
    };

    SoundDevice();
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Clears the device list and fills it: first the default device ("プライマリ サウンド ドライバ"),
    // then the system's output devices, at most kMaxDevices in all. Longer descriptions are cut.
    static bool EnumerateDevices();
    static const DeviceEntry* Device(int index);

    // Opens the device named by System/Sound in the list (else the default) for the given format.
    // Failures show the "DirectSound Error" box and leave the object released.
    bool Create(void* window, int cooperativeLevel, int channels, int sampleRate, int bits);
    void Release();
    bool IsReady() const { return device_ != nullptr && mixer_ != nullptr; }
    void SetMasterVolume(int level);
    int GetMasterVolume();
    void* GetWindow() const { return window_; }
    lumeno::audio::Mixer* GetMixer() const { return mixer_.get(); }
    // Changes with every Create: buffers made for an earlier device are gone with it.
    uint64_t Generation() const { return generation_; }
    lumeno::platform::AudioDevice* GetDevice() const { return device_.get(); }

private:
    void* window_ = nullptr;
    int savedVolume_ = 0;
    uint64_t generation_ = 0;
    std::unique_ptr<lumeno::audio::Mixer> mixer_;
    std::unique_ptr<lumeno::platform::AudioDevice> device_;
};

class SoundBuffer {
public:
    static constexpr int kNameSize = 32;

    SoundBuffer();
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    void Release();
    bool IsLoaded() const { return voice_ >= 0 && Live(); }
    bool LoadStatic(const char* name);
    bool LoadStream(const char* name);
    bool Play(bool loop);
    bool Stop();
    void SetPlayPosition(uint32_t byteOffset);
    bool IsPlaying();
    bool SetVolume(int level, bool remember);
    int GetVolume() const { return IsLoaded() ? volume_ : 0; }
    void RaiseVolume(int target, int percent);
    // Pan in hundredths of a decibel: negative attenuates the right side, positive the left.
    bool SetPan(int hundredthsDb);
    void SetFade(int target, int current, int step);
    void StartFade(int current, int step);
    int GetFadeStep() const { return fadeStep_; }
    void SetLoop(bool loop) { loop_ = loop; }
    bool GetLoop() const { return loop_; }
    bool Tick(bool decode);

    // Inspection (tools, tests): the stored name, the fade level, bytes decoded so far, the buffer.
    const char* GetName() const { return name_; }
    int GetFadeLevel() const { return fadeLevel_; }
    int32_t GetDecoded() const { return decoded_; }
    int32_t GetTotal() const { return total_; }
    uint32_t GetBufferSize() const { return size_; }
    const uint8_t* GetBufferData() const { return data_.empty() ? nullptr : data_.data(); }
    const lumeno::audio::PcmFormat& GetFormat() const { return format_; }

private:
    static SoundDevice* Device();
    // The device this buffer was made on, while it still exists.
    SoundDevice* Live() const;
    bool SameName(const char* name) const;
    void StoreName(const char* name);
    // Makes the buffer and its voice. With `pcm` the buffer is that decoded sound (its first
    // `size` bytes; nothing is copied); without, `size` bytes of undefined content that the caller
    // fills before it makes them available to the voice.
    bool CreateBuffer(const lumeno::audio::PcmFormat& format, uint32_t size, int number,
                      lumeno::audio::ByteBuffer* pcm = nullptr);
    bool FailRelease(int number, uint32_t code);

    // The buffer: the data the mixer voice plays.
    int voice_ = -1;
    uint64_t generation_ = 0;
    lumeno::audio::ByteBuffer data_;
    uint32_t size_ = 0;
    lumeno::audio::PcmFormat format_;

    int32_t decoded_ = 0;
    std::unique_ptr<AudioCodec> decoder_;
    int32_t total_ = 0;
    void* window_ = nullptr;
    char name_[kNameSize] = {};
    int volume_ = 0;
    int fadeLevel_ = -1;
    int fadeStep_ = 0;
    bool loop_ = false;
};
