/*
 * Feeds a looping mixer voice whose data is a ring owned here. written_ and played_ count frames
 * since Create, and Played turns the mixer's byte position into that count. Writable keeps the
 * writer kGuardFrames short of a full lap ahead of the play head.
 */
#include "engine/audio/movie_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/audio/sound_device.h"
#include "engine/audio/mixer.h"
#include "engine/common/engine.h"

namespace lumeno::audio {

namespace {
// Frames the device may read ahead of the position it reports.
constexpr int kGuardFrames = 4096;
}  // namespace

int StreamVoice::DeviceRate() {
    SoundDevice* ds = Engine().soundDevice;
    return ds && ds->IsReady() ? ds->GetMixer()->OutputRate() : 0;
}

bool StreamVoice::Create(double seconds) {
    Destroy();
    SoundDevice* ds = Engine().soundDevice;
    int rate = DeviceRate();
    if (rate <= 0 || seconds <= 0) return false;
    // At least 16384 frames; at 48000 Hz and 4.0 seconds the ring holds 192000.
    frames_ = std::max(static_cast<int>(rate * seconds), kGuardFrames * 4);
    // Array make_unique value-initializes, so the ring starts as silence.
    ring_ = std::make_unique<int16_t[]>(static_cast<size_t>(frames_) * 2);
    PcmFormat f;
    f.channels = 2;
    f.rate = rate;
    f.bits = 16;
    uint32_t bytes = static_cast<uint32_t>(frames_) * 4;
    // The whole ring is published at once, so the looping voice plays it from the start.
    voice_ = ds->GetMixer()->CreateVoice(f, reinterpret_cast<const uint8_t*>(ring_.get()), bytes, bytes);
    if (voice_ < 0) {
        ring_.reset();
        return false;
    }
    mixer_ = ds->GetMixer();
    written_ = played_ = 0;
    lastPos_ = 0;
    return true;
}

void StreamVoice::Destroy() {
    // The device may already be gone at shutdown; then so is the voice.
    if (voice_ >= 0 && Engine().soundDevice && Engine().soundDevice->GetMixer() == mixer_) mixer_->DestroyVoice(voice_);
    voice_ = -1;
    mixer_ = nullptr;
    ring_.reset();
    frames_ = 0;
}

void StreamVoice::Start() {
    if (voice_ >= 0) mixer_->Play(voice_, true);
}

void StreamVoice::Stop() {
    if (voice_ >= 0) mixer_->Stop(voice_);
}

void StreamVoice::SetLevel(int level) {
    if (voice_ >= 0) mixer_->SetVolume(voice_, LevelToAttenuation(level));
}

int64_t StreamVoice::Played() {
    if (voice_ < 0) return played_;
    uint32_t pos = mixer_->GetPosition(voice_) / 4;
    // A smaller position means the head wrapped past the ring's end: with 16384 frames, 16000 then
    // 100 counts 484. One call counts one wrap at most, so calls must come less than a ring length
    // apart.
    if (pos >= lastPos_) played_ += pos - lastPos_;
    else played_ += static_cast<int64_t>(frames_) - lastPos_ + pos;
    lastPos_ = pos;
    return played_;
}

int StreamVoice::Writable() {
    if (voice_ < 0) return 0;
    int64_t ahead = written_ - Played();
    if (ahead < 0) {
        // The writer fell behind: continue from the play head.
        written_ = played_;
        ahead = 0;
    }
    // With 192000 frames and 50000 frames ahead, 192000 - 4096 - 50000 = 137904 frames may be
    // written.
    return static_cast<int>(std::max<int64_t>(0, frames_ - kGuardFrames - ahead));
}

void StreamVoice::Write(const int16_t* frames, int count) {
    while (voice_ >= 0 && count > 0) {
        int at = static_cast<int>(written_ % frames_);
        // A write that crosses the ring's end is split into two copies.
        int n = std::min(count, frames_ - at);
        if (frames) std::memcpy(ring_.get() + static_cast<size_t>(at) * 2, frames, static_cast<size_t>(n) * 4);
        else std::memset(ring_.get() + static_cast<size_t>(at) * 2, 0, static_cast<size_t>(n) * 4);
        if (frames) frames += static_cast<size_t>(n) * 2;
        written_ += n;
        count -= n;
    }
}

void StreamVoice::WriteSilence(int count) { Write(nullptr, count); }

}  // namespace lumeno::audio
