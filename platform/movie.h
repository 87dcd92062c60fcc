#pragma once
// Movie decoding (FFmpeg): pictures scaled to a requested size as 0xAARRGGBB pixels, sound as
// interleaved signed 16-bit stereo (44.1 kHz unless asked otherwise). Also writes small MPEG test movies (pattern and tone)
// for tests and the demo game.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumeno::platform {

class MovieDecoder {
public:
    static constexpr int kDefaultAudioRate = 44100;

    enum class Event { Picture, Sound, End, Error };

    MovieDecoder();
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // Opens a file (UTF-8 path); pictures are delivered at outWidth x outHeight, sound at audioRate.
    // False with a reason when the file cannot be read or holds neither a picture nor a sound stream.
    bool Open(const std::string& utf8Path, int outWidth, int outHeight, std::string* error,
              int audioRate = kDefaultAudioRate);
    void Close();
    bool IsOpen() const;
    bool HasVideo() const;
    bool HasAudio() const;
    // Source picture size (0 without video) and duration in seconds (0 when unknown).
    int SourceWidth() const;
    int SourceHeight() const;
    double Duration() const;
    // The sound stream's own rate and channel count (0 without sound), before resampling.
    int SourceAudioRate() const;
    int SourceAudioChannels() const;

    // Decodes until something new is ready: a picture (Picture(), at PictureTime() seconds), sound
    // (appended to the queue TakeSound drains) or the end of the file.
    Event Decode();
    const std::vector<uint32_t>& Picture() const;
    double PictureTime() const;
    // Moves the decoded sound bytes out (16-bit stereo frames).
    void TakeSound(std::vector<uint8_t>* out);
    size_t PendingSoundBytes() const;
    // Why the last operation failed.
    const std::string& LastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumeno::platform
