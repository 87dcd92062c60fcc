/*
 * Writes a short test movie with FFmpeg, reached through Av(). It sets up an MPEG program-stream
 * muxer, an MPEG-1 video encoder and, when toneHz is positive, an MP2 encoder. Then it opens the
 * file, writes the header and draws each picture, sending enough sound after every picture to
 * reach that picture's end. Last it flushes both encoders and writes the trailer. Every exit goes
 * through the fail lambda or a normal return, and on each path the Cleanup object frees all FFmpeg
 * objects made so far.
 */
#include "platform/testing/test_movie.h"

#include <cmath>

#include "platform/sdl/ffmpeg.h"

namespace lumeno::platform {

using ffmpeg::Av;

bool WriteTestMovie(const std::string& utf8Path, int width, int height, int frames, int toneHz,
                    std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!Av().ok) return fail(Av().error);
    // YUV 4:2:0 halves both chroma planes, so odd sizes are refused: a 321-wide picture would
    // leave its chroma plane a column short.
    if (width <= 0 || height <= 0 || (width & 1) || (height & 1) || frames <= 0) return fail("bad size");
    Av().av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* fmt = nullptr;
    // The muxer is picked by its format name "mpeg", not by the extension of utf8Path.
    if (Av().avformat_alloc_output_context2(&fmt, nullptr, "mpeg", utf8Path.c_str()) < 0 || !fmt)
        return fail("no MPEG muxer");
    // Its destructor runs on every return, the fail returns included. fmt->pb is closed only when
    // avio_open set it, and the free calls are given the fields that are still null without being
    // checked first.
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
    // A 1/25 time base makes a picture's pts its picture number.
    c.v->time_base = AVRational{1, 25};
    c.v->framerate = AVRational{25, 1};
    c.v->pix_fmt = AV_PIX_FMT_YUV420P;
    c.v->bit_rate = 1500000;
    // A key picture every 12 pictures.
    c.v->gop_size = 12;
    if (Av().avcodec_open2(c.v, vcodec, nullptr) < 0) return fail("cannot open the video encoder");
    // The stream's parameters are copied from the encoder after it is opened, and before the
    // header is written, which needs them.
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
        // A 1/44100 time base makes the audio pts a count of samples per channel.
        c.a->time_base = AVRational{1, 44100};
        if (Av().avcodec_open2(c.a, acodec, nullptr) < 0) return fail("cannot open the audio encoder");
        Av().avcodec_parameters_from_context(as->codecpar, c.a);
        as->time_base = c.a->time_base;
    }
    // The file is opened only once every stream is set up, and it must be open before
    // avformat_write_header.
    if (Av().avio_open(&fmt->pb, utf8Path.c_str(), AVIO_FLAG_WRITE) < 0) return fail("cannot create the file");
    if (Av().avformat_write_header(fmt, nullptr) < 0) return fail("cannot write the header");

    c.p = Av().av_packet_alloc();
    // Takes every packet the encoder has ready. The muxer may have set its own stream time base in
    // avformat_write_header, so each packet's times are rescaled from the encoder's base to the
    // stream's. av_interleaved_write_frame takes the packet's data, so c.p can be reused.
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
        // Drops the previous picture's buffer, which the encoder may still reference, so each
        // picture is drawn into a fresh one.
        Av().av_frame_unref(c.f);
        c.f->format = AV_PIX_FMT_YUV420P;
        c.f->width = width;
        c.f->height = height;
        if (Av().av_frame_get_buffer(c.f, 0) < 0) return fail("out of memory");
        // The block moves 8 pixels a picture and wraps. With a width of 320, picture 45 puts it at
        // 360 % 320 = 40.
        int block = (n * 8) % width;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // A 16x16 block centred vertically. Near the right edge the x < width bound clips
                // it.
                bool white = x >= block && x < block + 16 && y >= height / 2 - 8 && y < height / 2 + 8;
                // The bar index runs 0..7 across the width. With a width of 320, x = 100 gives 800
                // / 320 = 2.
                c.f->data[0][y * c.f->linesize[0] + x] = white ? 235 : bars[x * 8 / width][0];
            }
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                // Chroma column x covers luma columns 2x and 2x+1, so x * 2 picks the same bar as
                // the luma plane.
                c.f->data[1][y * c.f->linesize[1] + x] = bars[x * 2 * 8 / width][1];
                c.f->data[2][y * c.f->linesize[2] + x] = bars[x * 2 * 8 / width][2];
            }
        c.f->pts = n;
        if (Av().avcodec_send_frame(c.v, c.f) < 0) return fail("video encoding failed");
        drain(c.v, vs);
        // Sound up to the end of this picture.
        if (c.a) {
            // The sample count at the end of picture n. For n = 0 it is 1 * 44100 / 25 = 1764.
            // Whole encoder frames are sent, so the sound can run up to one frame ahead of this
            // count.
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
                // phase carries over from frame to frame, so the tone keeps running across frame
                // boundaries.
                for (int k = 0; k < af->nb_samples; ++k) {
                    int16_t v = static_cast<int16_t>(std::lround(std::sin(phase) * 12000));
                    phase += 2 * M_PI * toneHz / 44100.0;
                    // Interleaved S16: the same sample goes to the left and right channels.
                    s[2 * k] = s[2 * k + 1] = v;
                }
                af->pts = audioPts;
                audioPts += af->nb_samples;
                int r = Av().avcodec_send_frame(c.a, af);
                // The frame is freed right after it is sent; the encoder keeps its own reference
                // to the data.
                Av().av_frame_free(&af);
                if (r < 0) return fail("audio encoding failed");
                drain(c.a, as);
            }
        }
    }
    // A null frame puts the encoder into draining, and the drain that follows writes the packets
    // it still holds.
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
