#pragma once
// A sound fed while it plays: a looping ring buffer voice of the SoundDevice mixer, written ahead of its
// play head. Movies and MIDI use it for sound that is produced as it goes.
#include <cstdint>
#include <memory>

namespace lumeno::audio {

class Mixer;

class StreamVoice {
public:
    StreamVoice() = default;
    ~StreamVoice() { Destroy(); }
    StreamVoice(const StreamVoice&) = delete;
    StreamVoice& operator=(const StreamVoice&) = delete;

    // A silent ring of `seconds` of 16-bit stereo at the device's rate (so the mixer plays the ring
    // itself, not a converted copy); false without a ready sound device.
    bool Create(double seconds);
    // The device's output rate (what Create uses), 0 without a device.
    static int DeviceRate();
    void Destroy();
    bool IsCreated() const { return voice_ >= 0; }
    void Start();
    void Stop();
    // Level 0-255 through the volume table.
    void SetLevel(int level);

    // Frames that can be written without overtaking the play head.
    int Writable();
    void Write(const int16_t* frames, int count);
    void WriteSilence(int count);
    // Frames played and written since Create.
    int64_t Played();
    int64_t Written() const { return written_; }

private:
    Mixer* mixer_ = nullptr;
    int voice_ = -1;
    std::unique_ptr<int16_t[]> ring_;
    int frames_ = 0;
    int64_t written_ = 0;
    int64_t played_ = 0;
    uint32_t lastPos_ = 0;
};

}  // namespace lumeno::audio
