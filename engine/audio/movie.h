#pragma once
// MoviePlayer: plays one movie file over the scene. Pictures are decoded and scaled to the 1024x600
// scene (the display shows the scene on the fit rectangle, so the movie covers exactly that
// rectangle); the sound plays through the SoundDevice mixer. The movie command creates a player, calls Play
// once, calls Update every pass of its loop and HandleEvents to learn of the end, then Stop.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/movie_stream.h"

namespace lumeno::platform {
class MovieDecoder;
}

class MoviePlayer {
public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 600;

    explicit MoviePlayer(uint8_t initCom = 1);
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Starts the movie (a Windows-style path). A file that cannot be decoded plays nothing and never
    // completes; Failure() then says why. Returns true, as the player always does.
    bool Play(void* window, const char* path);
    // Decodes what the clock has reached; true when a new picture is ready for Present.
    bool Update();
    // True once the picture and the sound have reached their end.
    bool HandleEvents();
    // Shows the current picture (black before the first one). False for a file without pictures.
    bool Present();
    void Stop();

    bool Opened() const { return opened_; }
    bool HasPicture() const;
    const std::string& Failure() const { return failure_; }
    const std::vector<uint32_t>& Shown() const { return shown_; }

private:
    void PushSound();

    void* window_ = nullptr;
    std::unique_ptr<lumeno::platform::MovieDecoder> decoder_;
    lumeno::audio::StreamVoice sound_;
    std::vector<uint8_t> soundQueue_;
    std::vector<uint32_t> shown_;
    std::vector<uint32_t> pending_;
    double pendingTime_ = 0;
    bool hasPending_ = false;
    bool opened_ = false;
    bool ended_ = false;
    bool complete_ = false;
    int64_t soundEnd_ = -1;
    uint32_t startMs_ = 0;
    std::string failure_;
};
