// Movie decoding and test-movie writing over FFmpeg.
#include "platform/movie.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace lumeno::platform {

namespace {

// FFmpeg is loaded when first needed, so that programs that never play a movie do not depend on it
// (and the link order of the static libraries does not matter).
#define LUMENO_AV_FUNCS(X) \
    X(avutil, av_strerror) \
    X(avutil, av_channel_layout_copy) \
    X(avutil, av_channel_layout_default) \
    X(avutil, av_channel_layout_uninit) \
    X(avutil, av_frame_unref) \
    X(avutil, av_log_set_level) \
    X(avutil, av_frame_alloc) \
    X(avutil, av_frame_free) \
    X(avutil, av_frame_get_buffer) \
    X(avcodec, avcodec_find_decoder) \
    X(avcodec, avcodec_alloc_context3) \
    X(avcodec, avcodec_parameters_to_context) \
    X(avcodec, avcodec_open2) \
    X(avcodec, avcodec_free_context) \
    X(avcodec, avcodec_receive_frame) \
    X(avcodec, av_packet_alloc) \
    X(avcodec, av_packet_free) \
    X(avcodec, avcodec_send_packet) \
    X(avcodec, av_packet_unref) \
    X(avcodec, avcodec_find_encoder) \
    X(avcodec, avcodec_parameters_from_context) \
    X(avcodec, avcodec_receive_packet) \
    X(avcodec, av_packet_rescale_ts) \
    X(avcodec, avcodec_send_frame) \
    X(avformat, avformat_open_input) \
    X(avformat, avformat_find_stream_info) \
    X(avformat, av_find_best_stream) \
    X(avformat, avformat_close_input) \
    X(avformat, av_read_frame) \
    X(avformat, avformat_alloc_output_context2) \
    X(avformat, avio_closep) \
    X(avformat, avformat_free_context) \
    X(avformat, avformat_new_stream) \
    X(avformat, avio_open) \
    X(avformat, avformat_write_header) \
    X(avformat, av_interleaved_write_frame) \
    X(avformat, av_write_trailer) \
    X(swscale, sws_getCachedContext) \
    X(swscale, sws_scale) \
    X(swscale, sws_freeContext) \
    X(swresample, swr_free) \
    X(swresample, swr_alloc_set_opts2) \
    X(swresample, swr_init) \
    X(swresample, swr_get_out_samples) \
    X(swresample, swr_convert)

struct AvApi {
#define LUMENO_AV_DECLARE(lib, f) decltype(&::f) f = nullptr;
    LUMENO_AV_FUNCS(LUMENO_AV_DECLARE)
#undef LUMENO_AV_DECLARE
    bool ok = false;
    std::string error;
};

const AvApi& Av() {
    static AvApi api = [] {
        AvApi a;
        struct Lib {
            const char* key;
            std::string soname;
            void* handle;
        } libs[] = {
            {"avutil", "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), nullptr},
            {"avcodec", "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), nullptr},
            {"avformat", "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), nullptr},
            {"swscale", "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR), nullptr},
            {"swresample", "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR), nullptr},
        };
        for (auto& l : libs) {
            l.handle = dlopen(l.soname.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!l.handle) {
                a.error = "cannot load " + l.soname;
                return a;
            }
        }
        auto find = [&](const char* key, const char* name) -> void* {
            for (auto& l : libs)
                if (std::strcmp(l.key, key) == 0) return dlsym(l.handle, name);
            return nullptr;
        };
        bool all = true;
#define LUMENO_AV_LOAD(lib, f)                                            \
    a.f = reinterpret_cast<decltype(a.f)>(find(#lib, #f));                \
    if (!a.f) {                                                           \
        all = false;                                                      \
        if (a.error.empty()) a.error = "missing " #f;                     \
    }
        LUMENO_AV_FUNCS(LUMENO_AV_LOAD)
#undef LUMENO_AV_LOAD
        a.ok = all;
        return a;
    }();
    return api;
}

std::string AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    Av().av_strerror(code, buf, sizeof buf);
    return buf;
}

}  // namespace

struct MovieDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1, audioIndex = -1;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    int swrFormat = -1, swrRate = 0, swrChannels = 0;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int outW = 0, outH = 0;
    int audioRate = MovieDecoder::kDefaultAudioRate;
    std::vector<uint32_t> picture;
    double pictureTime = 0;
    std::vector<uint8_t> sound;
    bool inputDone = false, videoDone = true, audioDone = true;
    std::string error;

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
    }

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
        sws = Av().sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), outW,
                                   outH, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) return false;
        picture.assign(static_cast<size_t>(outW) * outH, 0);
        uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(picture.data()), nullptr, nullptr, nullptr};
        int dstStride[4] = {outW * 4, 0, 0, 0};
        Av().sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        for (auto& p : picture) p |= 0xFF000000u;
        int64_t ts = frame->best_effort_timestamp;
        AVRational tb = format->streams[videoIndex]->time_base;
        int64_t start = format->streams[videoIndex]->start_time;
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
    if (outWidth <= 0 || outHeight <= 0) return fail("bad picture size");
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
double MovieDecoder::Duration() const {
    if (!impl_->format || impl_->format->duration == AV_NOPTS_VALUE || impl_->format->duration <= 0) return 0;
    return impl_->format->duration / static_cast<double>(AV_TIME_BASE);
}
const std::vector<uint32_t>& MovieDecoder::Picture() const { return impl_->picture; }
double MovieDecoder::PictureTime() const { return impl_->pictureTime; }
void MovieDecoder::TakeSound(std::vector<uint8_t>* out) {
    out->insert(out->end(), impl_->sound.begin(), impl_->sound.end());
    impl_->sound.clear();
}
size_t MovieDecoder::PendingSoundBytes() const { return impl_->sound.size(); }
const std::string& MovieDecoder::LastError() const { return impl_->error; }

MovieDecoder::Event MovieDecoder::Decode() {
    Impl& m = *impl_;
    if (!m.format) return Event::End;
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
            if (m.video) Av().avcodec_send_packet(m.video, nullptr);
            if (m.audio) Av().avcodec_send_packet(m.audio, nullptr);
            continue;
        }
        if (m.packet->stream_index == m.videoIndex && m.video) Av().avcodec_send_packet(m.video, m.packet);
        else if (m.packet->stream_index == m.audioIndex && m.audio) Av().avcodec_send_packet(m.audio, m.packet);
        Av().av_packet_unref(m.packet);
    }
    m.error = "decoder made no progress";
    return Event::Error;
}

bool WriteTestMovie(const std::string& utf8Path, int width, int height, int frames, int toneHz,
                    std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!Av().ok) return fail(Av().error);
    if (width <= 0 || height <= 0 || (width & 1) || (height & 1) || frames <= 0) return fail("bad size");
    Av().av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* fmt = nullptr;
    if (Av().avformat_alloc_output_context2(&fmt, nullptr, "mpeg", utf8Path.c_str()) < 0 || !fmt)
        return fail("no MPEG muxer");
    struct Cleanup {
        AVFormatContext* fmt;
        AVCodecContext* v = nullptr;
        AVCodecContext* a = nullptr;
        AVFrame* f = nullptr;
        AVPacket* p = nullptr;
        ~Cleanup() {
            if (fmt && fmt->pb) Av().avio_closep(&fmt->pb);
            Av().avformat_free_context(fmt);
            Av().avcodec_free_context(&v);
            Av().avcodec_free_context(&a);
            Av().av_frame_free(&f);
            Av().av_packet_free(&p);
        }
    } c{fmt};

    const AVCodec* vcodec = Av().avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!vcodec) return fail("no MPEG-1 video encoder");
    AVStream* vs = Av().avformat_new_stream(fmt, nullptr);
    c.v = Av().avcodec_alloc_context3(vcodec);
    c.v->width = width;
    c.v->height = height;
    c.v->time_base = AVRational{1, 25};
    c.v->framerate = AVRational{25, 1};
    c.v->pix_fmt = AV_PIX_FMT_YUV420P;
    c.v->bit_rate = 1500000;
    c.v->gop_size = 12;
    if (Av().avcodec_open2(c.v, vcodec, nullptr) < 0) return fail("cannot open the video encoder");
    Av().avcodec_parameters_from_context(vs->codecpar, c.v);
    vs->time_base = c.v->time_base;

    AVStream* as = nullptr;
    if (toneHz > 0) {
        const AVCodec* acodec = Av().avcodec_find_encoder(AV_CODEC_ID_MP2);
        if (!acodec) return fail("no MPEG audio encoder");
        as = Av().avformat_new_stream(fmt, nullptr);
        c.a = Av().avcodec_alloc_context3(acodec);
        c.a->sample_rate = 44100;
        c.a->sample_fmt = AV_SAMPLE_FMT_S16;
        Av().av_channel_layout_default(&c.a->ch_layout, 2);
        c.a->bit_rate = 192000;
        c.a->time_base = AVRational{1, 44100};
        if (Av().avcodec_open2(c.a, acodec, nullptr) < 0) return fail("cannot open the audio encoder");
        Av().avcodec_parameters_from_context(as->codecpar, c.a);
        as->time_base = c.a->time_base;
    }
    if (Av().avio_open(&fmt->pb, utf8Path.c_str(), AVIO_FLAG_WRITE) < 0) return fail("cannot create the file");
    if (Av().avformat_write_header(fmt, nullptr) < 0) return fail("cannot write the header");

    c.p = Av().av_packet_alloc();
    auto drain = [&](AVCodecContext* ctx, AVStream* st) {
        while (Av().avcodec_receive_packet(ctx, c.p) == 0) {
            Av().av_packet_rescale_ts(c.p, ctx->time_base, st->time_base);
            c.p->stream_index = st->index;
            Av().av_interleaved_write_frame(fmt, c.p);
        }
    };

    // Pictures: eight colour bars and a white block moving across.
    static const uint8_t bars[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                                       {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
    c.f = Av().av_frame_alloc();
    int64_t audioPts = 0;
    double phase = 0;
    for (int n = 0; n < frames; ++n) {
        Av().av_frame_unref(c.f);
        c.f->format = AV_PIX_FMT_YUV420P;
        c.f->width = width;
        c.f->height = height;
        if (Av().av_frame_get_buffer(c.f, 0) < 0) return fail("out of memory");
        int block = (n * 8) % width;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool white = x >= block && x < block + 16 && y >= height / 2 - 8 && y < height / 2 + 8;
                c.f->data[0][y * c.f->linesize[0] + x] = white ? 235 : bars[x * 8 / width][0];
            }
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                c.f->data[1][y * c.f->linesize[1] + x] = bars[x * 2 * 8 / width][1];
                c.f->data[2][y * c.f->linesize[2] + x] = bars[x * 2 * 8 / width][2];
            }
        c.f->pts = n;
        if (Av().avcodec_send_frame(c.v, c.f) < 0) return fail("video encoding failed");
        drain(c.v, vs);
        // Sound up to the end of this picture.
        if (c.a) {
            int64_t until = static_cast<int64_t>(n + 1) * 44100 / 25;
            while (audioPts < until) {
                AVFrame* af = Av().av_frame_alloc();
                af->format = AV_SAMPLE_FMT_S16;
                af->nb_samples = c.a->frame_size;
                Av().av_channel_layout_copy(&af->ch_layout, &c.a->ch_layout);
                af->sample_rate = 44100;
                if (Av().av_frame_get_buffer(af, 0) < 0) {
                    Av().av_frame_free(&af);
                    return fail("out of memory");
                }
                int16_t* s = reinterpret_cast<int16_t*>(af->data[0]);
                for (int k = 0; k < af->nb_samples; ++k) {
                    int16_t v = static_cast<int16_t>(std::lround(std::sin(phase) * 12000));
                    phase += 2 * M_PI * toneHz / 44100.0;
                    s[2 * k] = s[2 * k + 1] = v;
                }
                af->pts = audioPts;
                audioPts += af->nb_samples;
                int r = Av().avcodec_send_frame(c.a, af);
                Av().av_frame_free(&af);
                if (r < 0) return fail("audio encoding failed");
                drain(c.a, as);
            }
        }
    }
    Av().avcodec_send_frame(c.v, nullptr);
    drain(c.v, vs);
    if (c.a) {
        Av().avcodec_send_frame(c.a, nullptr);
        drain(c.a, as);
    }
    if (Av().av_write_trailer(fmt) < 0) return fail("cannot finish the file");
    return true;
}

}  // namespace lumeno::platform
