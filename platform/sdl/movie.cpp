// Movie decoding over FFmpeg.
#include "platform/movie.h"

#include <malloc.h>

#include <cmath>
#include <cstring>

#include "platform/sdl/ffmpeg.h"

namespace lumeno::platform {

using ffmpeg::Av;
using ffmpeg::AvError;
using ffmpeg::UnloadAv;

namespace {
// Decoders between Open and Close, which keep the decoding libraries loaded.
int g_decodersOpen = 0;
}  // namespace

// Holds the state of one open movie. Open fills it, Decode drives packets and frames through it,
// and Close frees everything and returns it to the empty state.
struct MovieDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    // Stream numbers in the file, or -1 when the stream is absent or its decoder could not be
    // opened.
    int videoIndex = -1, audioIndex = -1;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    // The input format, rate and channel count the sound converter was made for, compared against
    // each new frame.
    int swrFormat = -1, swrRate = 0, swrChannels = 0;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int outW = 0, outH = 0;
    int audioRate = MovieDecoder::kDefaultAudioRate;
    // Latest picture at outW by outH, stored as B, G, R, A bytes, which read as 0xAARRGGBB values
    // on a little-endian machine.
    std::vector<uint32_t> picture;
    double pictureTime = 0;
    // Converted sound not yet taken: interleaved stereo 16-bit samples at audioRate, four bytes
    // per frame.
    std::vector<uint8_t> sound;
    // A done flag starts true so that Decode never waits on a stream that is not being decoded;
    // Open clears the flag for each stream it opened.
    bool inputDone = false, videoDone = true, audioDone = true;
    std::string error;

    bool holdsLibraries = false;  // counted in g_decodersOpen

    ~Impl() { Close(); }

    void Close() {
        if (sws) Av().sws_freeContext(sws);
        sws = nullptr;
        if (swr) Av().swr_free(&swr);
        if (video) Av().avcodec_free_context(&video);
        if (audio) Av().avcodec_free_context(&audio);
        if (format) Av().avformat_close_input(&format);
        if (packet) Av().av_packet_free(&packet);
        if (frame) Av().av_frame_free(&frame);
        videoIndex = audioIndex = -1;
        picture.clear();
        sound.clear();
        inputDone = false;
        videoDone = audioDone = true;
        // Swapping with empty vectors gives their memory back, which clear alone does not.
        std::vector<uint32_t>().swap(picture);
        std::vector<uint8_t>().swap(sound);
        // The last movie has ended: the decoding libraries and the memory they used go back to the
        // system, so a game that played one movie does not carry them for the rest of the run.
        if (holdsLibraries) {
            // Cleared first so that running Close again, from fail or the destructor, does not
            // count this decoder down twice; only the last holder unloads the libraries.
            holdsLibraries = false;
            if (--g_decodersOpen == 0) {
                UnloadAv();
                malloc_trim(0);
            }
        }
    }

    // Returns null when the stream's codec has no decoder or the decoder cannot be set up; a
    // half-made context is freed here.
    AVCodecContext* OpenCodec(int index) {
        const AVCodecParameters* par = format->streams[index]->codecpar;
        const AVCodec* codec = Av().avcodec_find_decoder(par->codec_id);
        if (!codec) return nullptr;
        AVCodecContext* ctx = Av().avcodec_alloc_context3(codec);
        if (!ctx) return nullptr;
        if (Av().avcodec_parameters_to_context(ctx, par) < 0 || Av().avcodec_open2(ctx, codec, nullptr) < 0) {
            Av().avcodec_free_context(&ctx);
            return nullptr;
        }
        return ctx;
    }

    bool ConvertPicture() {
        if (frame->width <= 0 || frame->height <= 0) return false;
        // The cached context is reused while the frame size and format stay the same, and remade
        // when they change.
        sws = Av().sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), outW,
                                   outH, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) return false;
        picture.assign(static_cast<size_t>(outW) * outH, 0);
        uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(picture.data()), nullptr, nullptr, nullptr};
        int dstStride[4] = {outW * 4, 0, 0, 0};
        Av().sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        // The converter's alpha is not relied on: every pixel is made opaque.
        for (auto& p : picture) p |= 0xFF000000u;
        int64_t ts = frame->best_effort_timestamp;
        AVRational tb = format->streams[videoIndex]->time_base;
        int64_t start = format->streams[videoIndex]->start_time;
        // Time in seconds from the stream's start: ts 3000 with start 0 and a time base of 1/1000
        // gives 3.0. A frame without a timestamp advances the last time by 1/25 s.
        if (ts == AV_NOPTS_VALUE) {
            pictureTime += 1.0 / 25;
        } else {
            if (start != AV_NOPTS_VALUE) ts -= start;
            pictureTime = ts * av_q2d(tb);
        }
        return true;
    }

    bool ConvertSound() {
        if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) return false;
        // A damaged stream may change its format midway: the converter is made for what each frame says.
        if (swr && (frame->format != swrFormat || frame->sample_rate != swrRate ||
                    frame->ch_layout.nb_channels != swrChannels))
            Av().swr_free(&swr);
        if (!swr) {
            swrFormat = frame->format;
            swrRate = frame->sample_rate;
            swrChannels = frame->ch_layout.nb_channels;
            // Output is always stereo 16-bit at audioRate, whatever the input layout is.
            AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
            AVChannelLayout in;
            if (Av().av_channel_layout_copy(&in, &frame->ch_layout) < 0) return false;
            int r = Av().swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, audioRate, &in,
                                        static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
            Av().av_channel_layout_uninit(&in);
            if (r < 0 || Av().swr_init(swr) < 0) {
                if (swr) Av().swr_free(&swr);
                return false;
            }
        }
        // Upper bound on output for this frame plus what the converter is holding back. The buffer
        // grows by that many stereo frames and is then cut back to what was written.
        int maxOut = Av().swr_get_out_samples(swr, frame->nb_samples);
        if (maxOut <= 0) return true;
        size_t old = sound.size();
        sound.resize(old + static_cast<size_t>(maxOut) * 4);
        uint8_t* dst = sound.data() + old;
        int got = Av().swr_convert(swr, &dst, maxOut, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        sound.resize(old + static_cast<size_t>(got > 0 ? got : 0) * 4);
        return true;
    }

    // One decoded frame from a codec, if any is waiting.
    MovieDecoder::Event Receive(AVCodecContext* ctx, bool isVideo) {
        // End of file sets this codec's done flag. A codec with no frame waiting, or a decode
        // error, also returns Error, which Decode treats as nothing from this codec.
        int r = Av().avcodec_receive_frame(ctx, frame);
        if (r == AVERROR_EOF) {
            (isVideo ? videoDone : audioDone) = true;
            return Event::Error;  // nothing from this one
        }
        if (r < 0) return Event::Error;
        Event e = Event::Error;
        if (isVideo) {
            if (ConvertPicture()) e = Event::Picture;
        } else {
            if (ConvertSound()) e = Event::Sound;
        }
        // The frame is released after conversion so it can receive the next one.
        Av().av_frame_unref(frame);
        return e;
    }
};

MovieDecoder::MovieDecoder() : impl_(std::make_unique<Impl>()) {}
MovieDecoder::~MovieDecoder() = default;

bool MovieDecoder::Open(const std::string& utf8Path, int outWidth, int outHeight, std::string* error,
                        int audioRate) {
    Impl& m = *impl_;
    m.Close();
    m.error.clear();
    auto fail = [&](const std::string& why) {
        m.error = why;
        if (error) *error = why;
        m.Close();
        return false;
    };
    if (!Av().ok) return fail(Av().error);
    // Counted before the checks below, so the Close inside fail counts it back down.
    m.holdsLibraries = true;
    ++g_decodersOpen;
    if (outWidth <= 0 || outHeight <= 0) return fail("bad picture size");
    // The sound rate must lie between 8000 and 192000 inclusive.
    if (audioRate < 8000 || audioRate > 192000) return fail("bad sound rate");
    m.audioRate = audioRate;
    m.outW = outWidth;
    m.outH = outHeight;
    Av().av_log_set_level(AV_LOG_QUIET);
    int r = Av().avformat_open_input(&m.format, utf8Path.c_str(), nullptr, nullptr);
    if (r < 0) return fail("cannot open: " + AvError(r));
    r = Av().avformat_find_stream_info(m.format, nullptr);
    if (r < 0) return fail("no stream information: " + AvError(r));
    m.videoIndex = Av().av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m.audioIndex = Av().av_find_best_stream(m.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // A stream whose decoder fails is dropped, so a movie can open with picture only or sound
    // only.
    if (m.videoIndex >= 0 && !(m.video = m.OpenCodec(m.videoIndex))) m.videoIndex = -1;
    if (m.audioIndex >= 0 && !(m.audio = m.OpenCodec(m.audioIndex))) m.audioIndex = -1;
    if (m.videoIndex < 0 && m.audioIndex < 0) return fail("no decodable picture or sound stream");
    m.packet = Av().av_packet_alloc();
    m.frame = Av().av_frame_alloc();
    if (!m.packet || !m.frame) return fail("out of memory");
    m.videoDone = m.videoIndex < 0;
    m.audioDone = m.audioIndex < 0;
    return true;
}

void MovieDecoder::Close() { impl_->Close(); }
bool MovieDecoder::IsOpen() const { return impl_->format != nullptr; }
bool MovieDecoder::HasVideo() const { return impl_->videoIndex >= 0; }
bool MovieDecoder::HasAudio() const { return impl_->audioIndex >= 0; }
int MovieDecoder::SourceWidth() const { return impl_->video ? impl_->video->width : 0; }
int MovieDecoder::SourceHeight() const { return impl_->video ? impl_->video->height : 0; }
int MovieDecoder::SourceAudioRate() const { return impl_->audio ? impl_->audio->sample_rate : 0; }
int MovieDecoder::SourceAudioChannels() const { return impl_->audio ? impl_->audio->ch_layout.nb_channels : 0; }
// The container duration is in AV_TIME_BASE units, microseconds, so 90000000 gives 90.0; an
// unknown or non-positive duration gives 0.
double MovieDecoder::Duration() const {
    if (!impl_->format || impl_->format->duration == AV_NOPTS_VALUE || impl_->format->duration <= 0) return 0;
    return impl_->format->duration / static_cast<double>(AV_TIME_BASE);
}
const std::vector<uint32_t>& MovieDecoder::Picture() const { return impl_->picture; }
double MovieDecoder::PictureTime() const { return impl_->pictureTime; }
// Appends all pending sound to out and empties the buffer, so each byte is handed over once.
void MovieDecoder::TakeSound(std::vector<uint8_t>* out) {
    out->insert(out->end(), impl_->sound.begin(), impl_->sound.end());
    impl_->sound.clear();
}
size_t MovieDecoder::PendingSoundBytes() const { return impl_->sound.size(); }
const std::string& MovieDecoder::LastError() const { return impl_->error; }

// Returns at most one Picture or Sound per call; Picture and PictureTime, or TakeSound, then give
// its content. End comes once the input has been read and both decoders are drained.
MovieDecoder::Event MovieDecoder::Decode() {
    Impl& m = *impl_;
    if (!m.format) return Event::End;
    // Bounds the loop, so a file that yields packets but never frames ends with Error instead of
    // looping forever.
    for (int guard = 0; guard < 100000; ++guard) {
        // Frames already decoded come first.
        if (m.video && !m.videoDone) {
            Event e = m.Receive(m.video, true);
            if (e == Event::Picture) return e;
        }
        if (m.audio && !m.audioDone) {
            Event e = m.Receive(m.audio, false);
            if (e == Event::Sound) return e;
        }
        if (m.inputDone) {
            if (m.videoDone && m.audioDone) return Event::End;
            continue;  // draining: receive until both report their end
        }
        int r = Av().av_read_frame(m.format, m.packet);
        if (r < 0) {
            // End of the file (or a read error: treated as the end, what was decoded stays shown).
            m.inputDone = true;
            if (r != AVERROR_EOF) m.error = "read: " + AvError(r);
            // A null packet tells each decoder the input has ended, so it flushes the frames it
            // holds and then reports its end.
            if (m.video) Av().avcodec_send_packet(m.video, nullptr);
            if (m.audio) Av().avcodec_send_packet(m.audio, nullptr);
            continue;
        }
        // Packets of other streams are dropped; each packet is unreferenced after sending so it
        // can be read into again.
        if (m.packet->stream_index == m.videoIndex && m.video) Av().avcodec_send_packet(m.video, m.packet);
        else if (m.packet->stream_index == m.audioIndex && m.audio) Av().avcodec_send_packet(m.audio, m.packet);
        Av().av_packet_unref(m.packet);
    }
    m.error = "decoder made no progress";
    return Event::Error;
}


}  // namespace lumeno::platform
