/*
 * Builds and reads the RIFF WAVE files the tools handle, and encodes 16-bit PCM to Ogg Vorbis
 * through a libvorbisenc loaded at run time. Little-endian helpers append fields; Chunk and Riff
 * build the chunk list and the outer RIFF header, so BuildPcmWave and BuildVorbisWave only fill
 * chunk bodies. MakeVorbisWave chains EncodeOggVorbis, InspectOggVorbis and BuildVorbisWave,
 * reading the fresh stream back for its channels, rate, bitrate and last granule position before
 * wrapping it. All encodes share one lazily built VorbisEnc. The demo sounds at the end synthesise
 * float samples and store them as interleaved 16-bit PCM.
 */
#include "tools/lib/wave_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "platform/library.h"

namespace lumeno::pack {
namespace {

// Appends x low byte first, as RIFF fields are little-endian: Put16(v, 0x1234) adds 0x34, then
// 0x12.
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
// Copies exactly four bytes, so ids such as "fmt " carry their trailing space to reach four.
void PutId(std::vector<uint8_t>& v, const char* id) { v.insert(v.end(), id, id + 4); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The size field holds the unpadded body length; with pad, a body of odd length gets one zero byte
// after it so the next chunk starts on an even offset (a 5-byte body takes 4 + 4 + 5 + 1 = 14
// bytes).
void Chunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body, bool pad) {
    PutId(out, id);
    Put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (pad && (body.size() & 1)) out.push_back(0);
}

std::vector<uint8_t> Riff(const std::vector<uint8_t>& chunks) {
    std::vector<uint8_t> out;
    PutId(out, "RIFF");
    // The RIFF size counts everything after this field: the four bytes of "WAVE" plus all chunks.
    Put32(out, uint32_t(4 + chunks.size()));
    PutId(out, "WAVE");
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

// libvorbisenc and its companions, loaded on first use so that the writers need no extra link step.
struct VorbisEnc {
    // True only when all three libraries opened and every listed symbol resolved; EncodeOggVorbis
    // checks it before calling anything.
    bool ok = false;
    // The reason ok is false, handed to the caller; with several missing symbols only the last one
    // named remains.
    std::string error;
// One list of return type, name and argument types drives both the member pointers below and their
// lookup in the constructor, so a new function needs one line here only.
#define LUMENO_VORBIS_FUNCS(X)                                                                              \
    X(int, ogg_stream_init, (ogg_stream_state*, int))                                                       \
    X(int, ogg_stream_packetin, (ogg_stream_state*, ogg_packet*))                                           \
    X(int, ogg_stream_pageout, (ogg_stream_state*, ogg_page*))                                              \
    X(int, ogg_stream_flush, (ogg_stream_state*, ogg_page*))                                                \
    X(int, ogg_stream_clear, (ogg_stream_state*))                                                           \
    X(void, vorbis_info_init, (vorbis_info*))                                                               \
    X(void, vorbis_info_clear, (vorbis_info*))                                                              \
    X(void, vorbis_comment_init, (vorbis_comment*))                                                         \
    X(void, vorbis_comment_clear, (vorbis_comment*))                                                        \
    X(int, vorbis_analysis_init, (vorbis_dsp_state*, vorbis_info*))                                         \
    X(int, vorbis_block_init, (vorbis_dsp_state*, vorbis_block*))                                           \
    X(int, vorbis_analysis_headerout, (vorbis_dsp_state*, vorbis_comment*, ogg_packet*, ogg_packet*, ogg_packet*)) \
    X(float**, vorbis_analysis_buffer, (vorbis_dsp_state*, int))                                            \
    X(int, vorbis_analysis_wrote, (vorbis_dsp_state*, int))                                                 \
    X(int, vorbis_analysis_blockout, (vorbis_dsp_state*, vorbis_block*))                                    \
    X(int, vorbis_analysis, (vorbis_block*, ogg_packet*))                                                   \
    X(int, vorbis_bitrate_addblock, (vorbis_block*))                                                        \
    X(int, vorbis_bitrate_flushpacket, (vorbis_dsp_state*, ogg_packet*))                                    \
    X(int, vorbis_block_clear, (vorbis_block*))                                                             \
    X(void, vorbis_dsp_clear, (vorbis_dsp_state*))                                                          \
    X(int, vorbis_encode_init_vbr, (vorbis_info*, long, long, float))
// Each entry becomes a function-pointer member that stays null until the constructor resolves it.
#define LUMENO_DECLARE(ret, name, args) ret(*name) args = nullptr;
    LUMENO_VORBIS_FUNCS(LUMENO_DECLARE)
#undef LUMENO_DECLARE

    VorbisEnc() {
        // A null handle from any of the three ends the constructor with ok still false.
        void* libs[3] = {platform::LoadSharedLibrary("libogg.so.0"), platform::LoadSharedLibrary("libvorbis.so.0"),
                         platform::LoadSharedLibrary("libvorbisenc.so.2")};
        if (!libs[0] || !libs[1] || !libs[2]) {
            error = "libvorbisenc is not installed";
            return;
        }
        // Each symbol is searched in every loaded library in turn, since the functions are spread
        // over the three.
        auto find = [&](const char* name) -> void* {
            for (void* l : libs)
                if (void* p = platform::FindLibrarySymbol(l, name)) return p;
            return nullptr;
        };
        // Set before resolving so any one missing symbol can clear it; the list goes on, so every
        // pointer is still attempted.
        ok = true;
#define LUMENO_RESOLVE(ret, name, args)                          \
    name = reinterpret_cast<ret(*) args>(find(#name));           \
    if (!name) {                                                 \
        ok = false;                                              \
        error = "missing " #name;                                \
    }
        LUMENO_VORBIS_FUNCS(LUMENO_RESOLVE)
#undef LUMENO_RESOLVE
    }
};

// A function-local static: the libraries are loaded on the first encode only, once per process,
// and every later call reuses that result, a failed one included.
VorbisEnc& Enc() {
    static VorbisEnc e;
    return e;
}

}  // namespace

// For stereo 16-bit at 44100 Hz the block is 2 * 16 / 8 = 4 bytes and the byte rate 176400.
std::vector<uint8_t> BuildPcmWave(const PcmSound& pcm, const WaveOptions& o) {
    std::vector<uint8_t> fmt;
    uint16_t block = uint16_t(pcm.channels * pcm.bits / 8);
    Put16(fmt, 1);
    Put16(fmt, uint16_t(pcm.channels));
    Put32(fmt, uint32_t(pcm.rate));
    Put32(fmt, uint32_t(pcm.rate) * block);
    Put16(fmt, block);
    Put16(fmt, uint16_t(pcm.bits));
    // A zero cbSize after the 16 standard bytes makes the 18-byte form.
    if (o.fmt18) Put16(fmt, 0);
    std::vector<uint8_t> chunks;
    Chunk(chunks, "fmt ", fmt, o.padOdd);
    if (o.fact) {
        std::vector<uint8_t> fact;
        Put32(fact, pcm.Frames());
        Chunk(chunks, "fact", fact, o.padOdd);
    }
    // The samples go in as they stand, so pcm.data must already hold interleaved little-endian
    // frames of this format.
    Chunk(chunks, "data", pcm.data, o.padOdd);
    return Riff(chunks);
}

// Walks the chunks after the 12-byte RIFF header, taking the format from "fmt " and returning at
// the first "data"; chunks of other ids are stepped over.
bool ParsePcmWave(const std::vector<uint8_t>& f, PcmSound* out, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) != 0 || std::memcmp(f.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF WAVE file");
    bool haveFmt = false;
    size_t pos = 12;
    while (pos + 8 <= f.size()) {
        uint32_t size = Get32(f.data() + pos + 4);
        size_t body = pos + 8;
        // A declared size running past the end of the file is cut to what is there, so a truncated
        // file still yields the samples it holds.
        if (size > f.size() - body) size = uint32_t(f.size() - body);
        if (std::memcmp(f.data() + pos, "fmt ", 4) == 0) {
            if (size < 16) return fail("short fmt chunk");
            // Only format tag 1, integer PCM, is accepted.
            if (Get16(f.data() + body) != 1) return fail("not PCM");
            out->channels = Get16(f.data() + body + 2);
            out->rate = int(Get32(f.data() + body + 4));
            out->bits = Get16(f.data() + body + 14);
            if ((out->bits != 8 && out->bits != 16) || out->channels < 1 || out->rate < 1)
                return fail("only 8- and 16-bit PCM is supported");
            haveFmt = true;
        } else if (std::memcmp(f.data() + pos, "data", 4) == 0) {
            // Channels and bits decide the frame size, so a data chunk means nothing until fmt has
            // set them.
            if (!haveFmt) return fail("data before fmt");
            out->data.assign(f.begin() + long(body), f.begin() + long(body + size));
            // Drops a trailing partial frame: with 4-byte stereo 16-bit frames a 10-byte body
            // keeps 8 bytes.
            out->data.resize(out->data.size() / size_t(out->channels * out->bits / 8) * size_t(out->channels * out->bits / 8));
            return true;
        }
        // Odd-sized chunks are followed by a pad byte, so the next chunk starts at body + size
        // rounded up to even.
        pos = body + size + (size & 1);
    }
    return fail("no data chunk");
}

// Runs the libvorbis analysis chain: three header packets, then the samples in slices of up to
// 4096 frames, then an end-of-input signal, appending every Ogg page to ogg.
bool EncodeOggVorbis(const PcmSound& pcm, float quality, std::vector<uint8_t>* ogg, std::string* error,
                     uint32_t serial) {
    VorbisEnc& e = Enc();
    if (!e.ok) {
        if (error) *error = e.error;
        return false;
    }
    // The sample loop below reads the data as int16_t, so only 16-bit input of one to eight
    // channels is taken.
    if (pcm.bits != 16 || pcm.channels < 1 || pcm.channels > 8) {
        if (error) *error = "the encoder takes 16-bit PCM";
        return false;
    }
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    ogg_stream_state os;
    ogg_page og;
    ogg_packet op;
    e.vorbis_info_init(&vi);
    // On failure only vi has been set up, so only vi is cleared.
    if (e.vorbis_encode_init_vbr(&vi, pcm.channels, pcm.rate, quality) != 0) {
        e.vorbis_info_clear(&vi);
        if (error) *error = "the encoder does not take this rate or channel count";
        return false;
    }
    e.vorbis_comment_init(&vc);
    e.vorbis_analysis_init(&vd, &vi);
    e.vorbis_block_init(&vd, &vb);
    e.ogg_stream_init(&os, int(serial));  // a fixed serial keeps the output reproducible
    ogg_packet header, comments, codebooks;
    // The three header packets must precede every audio packet in the stream.
    e.vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    e.ogg_stream_packetin(&os, &header);
    e.ogg_stream_packetin(&os, &comments);
    e.ogg_stream_packetin(&os, &codebooks);
    // The output is rebuilt from empty; the header pages are then flushed at once so audio starts
    // on a fresh page.
    ogg->clear();
    auto emit = [&]() {
        ogg->insert(ogg->end(), og.header, og.header + og.header_len);
        ogg->insert(ogg->end(), og.body, og.body + og.body_len);
    };
    while (e.ogg_stream_flush(&os, &og)) emit();

    const uint32_t frames = pcm.Frames();
    const int16_t* s = reinterpret_cast<const int16_t*>(pcm.data.data());
    uint32_t done = 0;
    bool eos = false;
    while (!eos) {
        // Once every frame is written n becomes 0, which signals the end of input.
        uint32_t n = std::min<uint32_t>(4096, frames - done);
        if (n == 0) {
            // Writing zero frames tells libvorbis the input is over, so the final blocks and the
            // end-of-stream packet follow.
            e.vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = e.vorbis_analysis_buffer(&vd, int(n));
            for (uint32_t i = 0; i < n; ++i)
                for (int c = 0; c < pcm.channels; ++c) {
                    int16_t v;
                    // Sample of frame done + i, channel c sits at index (done + i) * channels + c;
                    // memcpy reads it byte-wise.
                    std::memcpy(&v, s + size_t(done + i) * pcm.channels + c, 2);
                    // Scales to -1..1: -32768 gives -1.0, 16384 gives 0.5.
                    buf[c][i] = float(v) / 32768.0f;
                }
            e.vorbis_analysis_wrote(&vd, int(n));
            done += n;
        }
        while (e.vorbis_analysis_blockout(&vd, &vb) == 1) {
            e.vorbis_analysis(&vb, nullptr);
            e.vorbis_bitrate_addblock(&vb);
            while (e.vorbis_bitrate_flushpacket(&vd, &op)) {
                e.ogg_stream_packetin(&os, &op);
                while (!eos && e.ogg_stream_pageout(&os, &og)) {
                    emit();
                    // Bit 0x04 of the page header's flag byte marks the end-of-stream page.
                    if (og.header[5] & 0x04) eos = true;
                }
            }
        }
        // If no page carried the end flag after the final write, what remains is flushed by force
        // and the loop ends either way.
        if (n == 0 && !eos) {
            // Everything is flushed once the last block went out.
            while (e.ogg_stream_flush(&os, &og)) {
                emit();
                if (og.header[5] & 0x04) eos = true;
            }
            eos = true;
        }
    }
    // Teardown runs in reverse order of setup.
    e.ogg_stream_clear(&os);
    e.vorbis_block_clear(&vb);
    e.vorbis_dsp_clear(&vd);
    e.vorbis_comment_clear(&vc);
    e.vorbis_info_clear(&vi);
    return true;
}

// The first page must carry the Vorbis identification header; later pages of the same serial
// update the frame count from their granule positions until the end-of-stream page.
bool InspectOggVorbis(const std::vector<uint8_t>& ogg, OggInfo* info, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    *info = {};
    size_t pos = 0;
    bool first = true;
    uint32_t serial = 0;
    while (pos + 27 <= ogg.size()) {
        const uint8_t* p = ogg.data() + pos;
        if (std::memcmp(p, "OggS", 4) != 0) return fail("damaged Ogg page");
        // Byte 26 is the segment count; the lacing values after it add up to the body length, so
        // segments 255, 255 and 10 make a 520-byte body.
        size_t segs = p[26];
        // A page cut off by the end of the data stops the walk without error, keeping what earlier
        // pages gave.
        if (pos + 27 + segs > ogg.size()) break;
        size_t body = 0;
        for (size_t i = 0; i < segs; ++i) body += p[27 + i];
        const uint8_t* b = p + 27 + segs;
        if (pos + 27 + segs + body > ogg.size()) break;
        uint32_t s = Get32(p + 14);
        if (first) {
            // The identification packet begins with type byte 1 and "vorbis"; channels sit at
            // offset 11, rate at 12 and nominal bitrate at 20.
            if (body < 30 || std::memcmp(b, "\x01vorbis", 7) != 0) return fail("not an Ogg Vorbis stream");
            serial = s;
            info->channels = b[11];
            info->rate = int(Get32(b + 12));
            info->nominalBitrate = int(Get32(b + 20));
            first = false;
        }
        // Pages of other logical streams are passed over, so only the first stream's length
        // counts.
        if (s == serial) {
            uint64_t g = 0;
            // The 64-bit granule position is stored little-endian in bytes 6 to 13; for Vorbis it
            // counts sample frames up to the end of this page.
            for (int i = 7; i >= 0; --i) g = g << 8 | p[6 + i];
            // All ones means no packet ends on this page, so the earlier count is kept.
            if (g != ~uint64_t(0)) info->frames = g;
            if (p[5] & 0x04) break;
        }
        pos += 27 + segs + body;
    }
    if (first) return fail("not an Ogg Vorbis stream");
    return true;
}

std::vector<uint8_t> BuildVorbisWave(const std::vector<uint8_t>& ogg, const OggInfo& info) {
    std::vector<uint8_t> fmt;
    Put16(fmt, 0x6751);
    Put16(fmt, uint16_t(info.channels));
    Put32(fmt, uint32_t(info.rate));
    // Average bytes per second from the nominal bitrate, a negative value written as 0: 128000
    // bits gives 16000.
    Put32(fmt, uint32_t(std::max(info.nominalBitrate, 0) / 8));
    // Block align 1, 16 bits per sample, and a cbSize of 8 for the two words that follow.
    Put16(fmt, 1);
    Put16(fmt, 16);
    Put16(fmt, 8);
    Put32(fmt, 1);  // the two version words of the extension
    Put32(fmt, 0);
    std::vector<uint8_t> fact;
    // The frame count is clamped to fit the 32-bit fact field.
    Put32(fact, uint32_t(std::min<uint64_t>(info.frames, 0xFFFFFFFFu)));
    std::vector<uint8_t> chunks;
    Chunk(chunks, "fmt ", fmt, true);
    Chunk(chunks, "fact", fact, true);
    Chunk(chunks, "data", ogg, true);
    return Riff(chunks);
}

// Stops at the first failing step with its error; wave is only written on success.
bool MakeVorbisWave(const PcmSound& pcm, float quality, std::vector<uint8_t>* wave, std::string* error) {
    std::vector<uint8_t> ogg;
    if (!EncodeOggVorbis(pcm, quality, &ogg, error)) return false;
    OggInfo info;
    if (!InspectOggVorbis(ogg, &info, error)) return false;
    *wave = BuildVorbisWave(ogg, info);
    return true;
}

// --------------------------------------------------------------------------------------- demo sounds

namespace {

constexpr double kPi = 3.14159265358979323846;

// Writes interleaved signed 16-bit samples for s.channels channels, so mono reads only left.
// Values are clamped to -1..1 and rounded: 0.5 gives 16383.5, which lrint rounds to 16384.
void Store(PcmSound& s, const std::vector<float>& left, const std::vector<float>& right) {
    s.data.resize(left.size() * size_t(s.channels) * 2);
    for (size_t i = 0; i < left.size(); ++i) {
        for (int c = 0; c < s.channels; ++c) {
            float v = c == 0 ? left[i] : right[i];
            int x = int(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
            int16_t y = int16_t(x);
            std::memcpy(&s.data[(i * size_t(s.channels) + size_t(c)) * 2], &y, 2);
        }
    }
}

// Equal-tempered pitch from a MIDI note number: 69 is 440 Hz, 60 about 261.6 Hz.
double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

}  // namespace

PcmSound SynthMusic() {
    // Eight bars of 4/4 at 96 bpm over a I-vi-IV-V progression; every note ends inside the track,
    // so the end joins the start without a click when the track loops.
    PcmSound s;
    s.channels = 2;
    s.rate = 44100;
    const double beat = 60.0 / 96.0;
    const int bars = 8;
    // 8 bars of 4 beats at 0.625 s each make 20 s, so 882000 frames.
    const size_t n = size_t(std::lround(bars * 4 * beat * s.rate));
    std::vector<float> L(n, 0.0f), R(n, 0.0f);
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    // Adds one note to both channels, cut at the track end: a 10 ms linear attack, a linear
    // release of up to 0.25 s (half the note when shorter) and an exponential decay; harmonic h
    // weighs 1/h², and pan sets the left gain to 1 - pan and the right to 1 + pan.
    auto note = [&](double start, double len, double hz, float amp, float pan, int harmonics) {
        size_t a = size_t(start * s.rate), b = std::min(n, size_t((start + len) * s.rate));
        double attack = 0.01 * s.rate, release = std::min(0.25 * s.rate, (b - a) * 0.5);
        for (size_t i = a; i < b; ++i) {
            double t = double(i - a) / s.rate;
            double env = std::min(1.0, (i - a) / attack) * std::min(1.0, (b - i) / release) * std::exp(-1.5 * t);
            double v = 0;
            for (int h = 1; h <= harmonics; ++h) v += std::sin(2 * kPi * hz * h * t) / (h * h);
            float x = float(v * env) * amp;
            L[i] += x * (1.0f - pan);
            R[i] += x * (1.0f + pan);
        }
    };
    for (int bar = 0; bar < bars; ++bar) {
        const int* c = chords[bar % 4];
        double t0 = bar * 4 * beat;
        // The three chord tones are held the whole bar at pans -0.4, 0 and 0.4.
        for (int k = 0; k < 3; ++k) note(t0, 4 * beat, NoteHz(c[k]), 0.07f, (k - 1) * 0.4f, 3);
        // Bass two octaves below the root for two beats, then root - 17, a fifth above that, for
        // the other two.
        note(t0, 2 * beat, NoteHz(c[0] - 24), 0.16f, 0.0f, 2);
        note(t0 + 2 * beat, 2 * beat, NoteHz(c[0] - 17), 0.14f, 0.0f, 2);
        // Eight half-beat notes an octave up, cycling through the chord and alternating left and
        // right.
        for (int k = 0; k < 8; ++k) note(t0 + k * beat / 2, beat / 2, NoteHz(c[k % 3] + 12), 0.06f, k % 2 ? 0.5f : -0.5f, 1);
    }
    Store(s, L, R);
    return s;
}

PcmSound SynthEffect() {
    // A bell: inharmonic partials with their own decays.
    PcmSound s;
    s.channels = 2;
    s.rate = 44100;
    // 0.9 s at 44100 Hz is 39690 frames.
    const size_t n = size_t(0.9 * s.rate);
    std::vector<float> L(n), R(n);
    const double base = 880.0;
    // Each row is a frequency ratio to base, an amplitude and a decay rate per second.
    const double partials[5][3] = {{1.0, 0.5, 4.0}, {2.76, 0.25, 6.0}, {5.40, 0.15, 9.0}, {8.93, 0.08, 13.0}, {0.5, 0.2, 3.0}};
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / s.rate;
        double v = 0;
        for (const auto& p : partials) v += p[1] * std::sin(2 * kPi * base * p[0] * t) * std::exp(-p[2] * t);
        // A 2 ms ramp from zero keeps the start from clicking.
        v *= std::min(1.0, t / 0.002);
        L[i] = float(v * 0.6);
        R[i] = float(v * 0.5);
    }
    Store(s, L, R);
    return s;
}

PcmSound SynthVoice() {
    // A short vowel glide "a-i-o" from a pulse train through three formant resonators.
    PcmSound s;
    s.channels = 1;
    s.rate = 22050;
    // 1.2 s at 22050 Hz is 26460 frames.
    const size_t n = size_t(1.2 * s.rate);
    std::vector<float> out(n);
    // Formant frequencies of three vowels; the glide blends neighbouring rows.
    const double formants[3][3] = {{800, 1200, 2500}, {300, 2300, 3000}, {500, 900, 2400}};
    double phase = 0;
    double y1[3] = {}, y2[3] = {};
    // A fixed seed makes the breath noise, and so the output, the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / s.rate;
        double u = t / 1.2;
        // Pitch swells up to 15% above 220 Hz at the middle while falling by 10% over the sound.
        double pitch = 220.0 * (1.0 + 0.15 * std::sin(kPi * u)) * (1.0 - 0.1 * u);
        // One pulse each time the phase passes 1, that is, once per pitch period.
        phase += pitch / s.rate;
        double src = 0;
        if (phase >= 1.0) {
            phase -= 1.0;
            src = 1.0;
        }
        src += 0.02 * noise(rng);
        // u runs 0..1; the first half glides vowel 0 to 1, the second 1 to 2: at u = 0.75 seg is 1
        // and w is 0.5.
        int seg = std::min(1, int(u * 2));
        double w = u * 2 - seg;
        double v = 0;
        for (int k = 0; k < 3; ++k) {
            double f = formants[seg][k] * (1 - w) + formants[seg + 1][k] * w;
            double bw = 80.0 + 40.0 * k;
            // Two-pole resonator: pole radius r from the bandwidth, pole angle from f, and (1 - r)
            // scaling the input.
            double r = std::exp(-kPi * bw / s.rate);
            double a1 = 2 * r * std::cos(2 * kPi * f / s.rate), a2 = -r * r;
            double y = (1 - r) * src + a1 * y1[k] + a2 * y2[k];
            y2[k] = y1[k];
            y1[k] = y;
            // Higher formants weigh 1/(k + 1).
            v += y / (k + 1);
        }
        // 50 ms fade in and 150 ms fade out.
        double env = std::min(1.0, t / 0.05) * std::min(1.0, (1.2 - t) / 0.15);
        out[i] = float(v * env * 2.0);
    }
    // With one channel Store reads only the first vector.
    Store(s, out, out);
    return s;
}

}  // namespace lumeno::pack
