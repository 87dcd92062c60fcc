/*
 * Plays a movie by pulling events from MovieDecoder inside Update. Pictures wait in pending_ until
 * the clock since Play reaches their time, then are swapped into shown_ for Present. Sound bytes
 * collect in soundQueue_ and PushSound copies them into a looping StreamVoice ring. Decoding goes
 * on only while the queue holds less than a second of sound or no picture is waiting. After the
 * decoder ends, the ring is padded with silence until its play head passes the last real frame,
 * and only then does HandleEvents report completion.
 */
#include "engine/audio/movie.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/host.h"
#include "platform/movie.h"
#include "platform/video.h"

using lumeno::platform::MovieDecoder;

namespace {
// Length of the StreamVoice ring that the movie's sound is copied into.
constexpr double kRingSeconds = 4.0;
// Bytes of decoded sound kept ahead: one second.
size_t SoundAhead() {
    // Without a ready device this uses the decoder's default rate; 4 bytes per 16-bit stereo
    // frame, so 48000 Hz gives 192000 bytes.
    int rate = lumeno::audio::StreamVoice::DeviceRate();
    return static_cast<size_t>(rate > 0 ? rate : MovieDecoder::kDefaultAudioRate) * 4;
}
}  // namespace

MoviePlayer::MoviePlayer(uint8_t) : decoder_(std::make_unique<MovieDecoder>()) {}

MoviePlayer::~MoviePlayer() { Stop(); }

bool MoviePlayer::Play(void* window, const char* path) {
    Stop();
    window_ = window;
    failure_.clear();
    std::string mapped = lumeno::platform::MapPath(path ? path : "");
    if (!decoder_) decoder_ = std::make_unique<MovieDecoder>();
    int rate = lumeno::audio::StreamVoice::DeviceRate();
    opened_ = decoder_->Open(mapped, kWidth, kHeight, &failure_, rate > 0 ? rate : MovieDecoder::kDefaultAudioRate);
    // A file that fails to open still returns true; Update then does nothing, so completion never
    // comes.
    if (!opened_) return true;
    if (decoder_->HasAudio() && sound_.Create(kRingSeconds)) {
        sound_.SetLevel(255);
        sound_.Start();
    }
    // Only files with pictures get a frame, filled black until the first picture is due.
    if (decoder_->HasVideo()) shown_.assign(static_cast<size_t>(kWidth) * kHeight, 0xFF000000u);
    startMs_ = lumeno::platform::TimeGetTime();
    return true;
}

bool MoviePlayer::HasPicture() const { return opened_ && decoder_ && decoder_->HasVideo(); }

void MoviePlayer::PushSound() {
    if (!sound_.IsCreated()) {
        soundQueue_.clear();
        return;
    }
    // Four queue bytes make one frame; only whole frames that fit before the play head move, and
    // the rest stay queued for the next call.
    int frames = std::min<int>(sound_.Writable(), static_cast<int>(soundQueue_.size() / 4));
    if (frames > 0) {
        sound_.Write(reinterpret_cast<const int16_t*>(soundQueue_.data()), frames);
        soundQueue_.erase(soundQueue_.begin(), soundQueue_.begin() + static_cast<ptrdiff_t>(frames) * 4);
    }
}

bool MoviePlayer::Update() {
    if (!opened_ || complete_) return false;
    double now = (lumeno::platform::TimeGetTime() - startMs_) / 1000.0;
    bool fresh = false;
    // Each pass feeds sound, shows a due picture, then decodes one event while sound or a picture
    // is still needed; the guard caps one call at 10000 passes.
    for (int guard = 0; guard < 10000; ++guard) {
        PushSound();
        if (hasPending_ && pendingTime_ <= now) {
            shown_.swap(pending_);
            hasPending_ = false;
            fresh = true;
        }
        bool needSound = decoder_->HasAudio() && soundQueue_.size() < SoundAhead();
        bool needPicture = decoder_->HasVideo() && !hasPending_;
        if (ended_ || (!needSound && !needPicture)) break;
        MovieDecoder::Event e = decoder_->Decode();
        if (e == MovieDecoder::Event::Picture) {
            if (hasPending_) {
                shown_.swap(pending_);  // behind the clock: show the older one now
                fresh = true;
            }
            pending_ = decoder_->Picture();
            pendingTime_ = decoder_->PictureTime();
            hasPending_ = true;
        } else if (e == MovieDecoder::Event::Sound) {
            // The queue is capped only through needSound, so it may pass one second by the size of
            // one sound event.
            decoder_->TakeSound(&soundQueue_);
        } else {
            ended_ = true;
            if (e == MovieDecoder::Event::Error) failure_ = decoder_->LastError();
        }
    }
    if (ended_ && !hasPending_) {
        if (!sound_.IsCreated()) {
            complete_ = true;
        } else if (soundQueue_.empty()) {
            // Taken once, when the last queued sound has gone in; later silence raises Written but
            // not this end mark.
            if (soundEnd_ < 0) soundEnd_ = sound_.Written();
            int pad = sound_.Writable();
            // The ring loops, so without this padding the voice would replay old sound until the
            // play head reaches the end mark.
            if (pad > 0) sound_.WriteSilence(pad);
            if (sound_.Played() >= soundEnd_) {
                sound_.Stop();
                complete_ = true;
            }
        }
    }
    return fresh;
}

bool MoviePlayer::HandleEvents() { return complete_; }

bool MoviePlayer::Present() {
    if (!HasPicture() || shown_.empty()) return false;
    lumeno::platform::PresentPixels(shown_.data(), kWidth * 4);
    return true;
}

void MoviePlayer::Stop() {
    sound_.Destroy();
    if (decoder_) decoder_->Close();
    soundQueue_.clear();
    pending_.clear();
    hasPending_ = false;
    opened_ = false;
    ended_ = false;
    complete_ = false;
    soundEnd_ = -1;
}
