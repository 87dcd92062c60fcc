#pragma once
// FFmpeg for the platform layer only: the library functions the movie player and the test-movie writer
// use, loaded when first needed.
#include <string>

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

namespace lumeno::platform::ffmpeg {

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
    void* handles[5] = {};
};

// The loaded functions; `ok` false (and `error` says why) when FFmpeg is not installed.
const AvApi& Av();
// Lets the libraries go (a movie that ended leaves tens of megabytes of them mapped); the next Av()
// loads them again. Nothing of theirs may be alive (contexts, frames, packets).
void UnloadAv();
std::string AvError(int code);

}  // namespace lumeno::platform::ffmpeg
