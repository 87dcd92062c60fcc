// The mixer against a plain sum of the same samples, the Vorbis path against ov_read alone, and the
// worst render call of a headless run of ten minutes of virtual time.
//
// The Vorbis ratio is steadiest as
//   bench_audio --benchmark_filter='Vorbis|OvRead' --benchmark_repetitions=9
//               --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (repetitions of the engine and the reference interleaved, medians compared, CPU time first).
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "engine/audio/sound_device.h"
#include "engine/audio/mixer.h"
#include "engine/audio/wave.h"
#include "engine/common/engine.h"
#include "platform/audio.h"
#include "platform/host.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/wave_writer.h"
#include "timed_reporter.h"

using lumeno::audio::Mixer;
using lumeno::audio::PcmFormat;

namespace {

constexpr int kVoices = 15;
constexpr int kOutRate = 48000;

std::vector<int16_t> Noise(size_t samples, uint32_t seed) {
    std::vector<int16_t> v(samples);
    for (auto& s : v) {
        seed = seed * 1664525u + 1013904223u;
        s = int16_t(seed >> 18);
    }
    return v;
}

// Fifteen stereo 16-bit sources of two seconds at `rate`.
struct Sources {
    std::vector<std::vector<int16_t>> data;
    explicit Sources(int rate) {
        for (int i = 0; i < kVoices; ++i) data.push_back(Noise(size_t(rate) * 2 * 2, uint32_t(i + 1)));
    }
};

void MixerSecond(benchmark::State& state, int rate) {
    Sources src(rate);
    Mixer mixer(kOutRate);
    for (int i = 0; i < kVoices; ++i) {
        uint32_t bytes = uint32_t(src.data[i].size() * 2);
        int v = mixer.CreateVoice(PcmFormat{2, rate, 16}, reinterpret_cast<const uint8_t*>(src.data[i].data()), bytes, bytes);
        mixer.SetVolume(v, -300 * (i % 5));
        mixer.Play(v, true);
    }
    std::vector<int16_t> out(1024 * 2);
    for (auto _ : state) {
        for (int f = 0; f < kOutRate; f += 1024) mixer.Render(out.data(), std::min(1024, kOutRate - f));
        benchmark::DoNotOptimize(out.data());
    }
}

// The reference: the same one second of source samples summed with a gain each, clamped to 16 bits.
void PlainSumSecond(benchmark::State& state, int rate) {
    Sources src(rate);
    std::vector<float> gains;
    for (int i = 0; i < kVoices; ++i) gains.push_back(float(std::pow(10.0, -300.0 * (i % 5) / 2000.0)) / 32768.0f);
    const size_t samples = size_t(rate) * 2;
    std::vector<float> acc(samples);
    std::vector<int16_t> out(samples);
    for (auto _ : state) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int i = 0; i < kVoices; ++i) {
            const int16_t* s = src.data[i].data();
            const float g = gains[i];
            for (size_t k = 0; k < samples; ++k) acc[k] += float(s[k]) * g;
        }
        for (size_t k = 0; k < samples; ++k)
            out[k] = int16_t(std::lrint(std::clamp(acc[k] * 32768.0f, -32768.0f, 32767.0f)));
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Mixer15_48k(benchmark::State& s) { MixerSecond(s, 48000); }
void BM_PlainSum15_48k(benchmark::State& s) { PlainSumSecond(s, 48000); }
void BM_Mixer15_44k1Resampled(benchmark::State& s) { MixerSecond(s, 44100); }
void BM_PlainSum15_44k1(benchmark::State& s) { PlainSumSecond(s, 44100); }
BENCHMARK(BM_Mixer15_48k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSum15_48k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mixer15_44k1Resampled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSum15_44k1)->Unit(benchmark::kMicrosecond);

// The conversion a 44.1 kHz sound gets on the main thread before the device plays it: one second.
void BM_Resample1s_44k1Stereo(benchmark::State& state) {
    std::vector<int16_t> src = Noise(44100 * 2, 3);
    Mixer mixer(kOutRate);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(src.data());
    for (auto _ : state) {
        int v = mixer.CreateVoice(PcmFormat{2, 44100, 16}, data, uint32_t(src.size() * 2), uint32_t(src.size() * 2));
        mixer.DestroyVoice(v);
    }
}
BENCHMARK(BM_Resample1s_44k1Stereo)->Unit(benchmark::kMicrosecond);

// A 60-second stereo Vorbis track as the engine gets it: a WAVE whose data chunk is the Ogg stream.
struct Track {
    std::vector<uint8_t> wave;
    const uint8_t* ogg = nullptr;  // the data chunk inside `wave`: what both decoders read
    size_t oggSize = 0;
    size_t pcmBytes = 0;  // what it decodes to (the fact chunk's count)
    Track() {
        lumeno::pack::PcmSound music = lumeno::pack::SynthMusic();
        lumeno::pack::PcmSound minute = music;
        minute.data.clear();
        while (minute.data.size() < size_t(60 * 44100 * 4)) minute.data.insert(minute.data.end(), music.data.begin(), music.data.end());
        minute.data.resize(size_t(60 * 44100 * 4));
        std::vector<uint8_t> stream;
        lumeno::pack::EncodeOggVorbis(minute, 0.4f, &stream);
        lumeno::pack::OggInfo info;
        lumeno::pack::InspectOggVorbis(stream, &info);
        wave = lumeno::pack::BuildVorbisWave(stream, info);
        pcmBytes = size_t(info.frames) * 4;
        for (size_t pos = 12; pos + 8 <= wave.size();) {
            uint32_t n = 0;
            std::memcpy(&n, &wave[pos + 4], 4);
            if (std::memcmp(&wave[pos], "data", 4) == 0) {
                ogg = &wave[pos + 8];
                oggSize = n;
                break;
            }
            pos += 8 + n + (n & 1);
        }
    }
};
const Track& TheTrack() {
    static Track t;
    return t;
}

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The engine's path of a static sound, as SoundBuffer::LoadStatic takes it: the file image, its format,
// the conversion, and the decoded PCM handed over as the sound buffer. The image is copied first,
// as the engine reads it from the file (about 1 % of the work).
lumeno::audio::ByteBuffer EngineDecode(const Track& t) {
    static VorbisCodec vorbis;
    if (!VorbisCodec::Ready()) vorbis.Load("Vorbis.acm");
    AudioCodec acm;
    lumeno::audio::WaveFormatEx f;
    uint32_t size = 0;
    lumeno::audio::ByteBuffer pcm;
    if (!acm.OpenImage(t.wave) || !acm.GetPcmFormat(&f, 18) || !acm.ConvertAll(&size) || !acm.TakeOutput(&pcm))
        pcm.clear();
    return pcm;
}

// The reference: libvorbisfile alone on the same Ogg bytes, read from memory, into a buffer of the
// sound's size, 16-bit signed little-endian interleaved like the engine's. `fresh` makes that buffer
// new each time (left uninitialised), as any program that keeps the sound must; otherwise one buffer
// is reused, already in memory, which no loader can do.
size_t ReferenceDecode(const Track& t, bool fresh) {
    static lumeno::audio::ByteBuffer reused;
    lumeno::audio::ByteBuffer own;
    lumeno::audio::ByteBuffer& pcm = fresh ? own : reused;
    pcm.resize(t.pcmBytes);
    struct Src {
        const uint8_t* d;
        size_t size, pos;
    } src{t.ogg, t.oggSize, 0};
    ov_callbacks cb{};
    cb.read_func = [](void* p, size_t sz, size_t n, void* s) -> size_t {
        auto* src = static_cast<Src*>(s);
        size_t take = std::min(sz * n, src->size - src->pos);
        std::memcpy(p, src->d + src->pos, take);
        src->pos += take;
        return take / sz;
    };
    OggVorbis_File vf;
    if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) != 0) return 0;
    size_t used = 0;
    int section;
    long n;
    while (used < pcm.size() &&
           (n = ov_read(&vf, reinterpret_cast<char*>(pcm.data() + used), int(pcm.size() - used), 0, 2, 1, &section)) > 0)
        used += size_t(n);
    ov_clear(&vf);
    benchmark::DoNotOptimize(pcm.data());
    return used;
}

void BM_DecodeVorbisWave(benchmark::State& state) {
    const Track& t = TheTrack();
    size_t bytes = 0;
    for (auto _ : state) {
        lumeno::audio::ByteBuffer pcm = EngineDecode(t);
        if (pcm.size() != t.pcmBytes) state.SkipWithError("decode failed");
        bytes = pcm.size();
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["bytes"] = double(bytes);
}

void BM_OvReadFreshBuffer(benchmark::State& state) {
    const Track& t = TheTrack();
    size_t bytes = 0;
    for (auto _ : state) bytes = ReferenceDecode(t, true);
    state.counters["bytes"] = double(bytes);
}

void BM_OvReadReusedBuffer(benchmark::State& state) {
    const Track& t = TheTrack();
    size_t bytes = 0;
    for (auto _ : state) bytes = ReferenceDecode(t, false);
    state.counters["bytes"] = double(bytes);
}

// Both decodes back to back in every iteration (which goes first alternates), each timed in the
// thread's CPU time: a busy machine slows both of a pair alike. The counter is the median of the
// pairs' ratios.
std::vector<double> g_pairRatios;
void BM_VorbisPairs(benchmark::State& state) {
    const Track& t = TheTrack();
    bool engineFirst = true;
    for (auto _ : state) {
        double engine = 0, reference = 0;
        for (int k = 0; k < 2; ++k) {
            const double t0 = ThreadSeconds();
            if ((k == 0) == engineFirst) {
                lumeno::audio::ByteBuffer pcm = EngineDecode(t);
                benchmark::DoNotOptimize(pcm.data());
                engine = ThreadSeconds() - t0;
            } else {
                ReferenceDecode(t, true);
                reference = ThreadSeconds() - t0;
            }
        }
        engineFirst = !engineFirst;
        if (reference > 0) g_pairRatios.push_back(engine / reference);
    }
    std::vector<double> r = g_pairRatios;
    std::sort(r.begin(), r.end());
    state.counters["ratio_median"] = r.empty() ? 0 : r[r.size() / 2];
}
BENCHMARK(BM_DecodeVorbisWave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OvReadFreshBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OvReadReusedBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VorbisPairs)->Unit(benchmark::kMillisecond)->Iterations(10);

// Ten minutes of virtual time with streamed music and a changing set of effects and voices: the
// longest single render call of the device.
void BM_HeadlessSoakWorstRender(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::string dir = fs::temp_directory_path() / "lumeno-bench-audio";
    fs::create_directories(dir + "/wav");
    const Track& t = TheTrack();
    lumeno::pack::WriteWholeFile(dir + "/wav/bgm.wav", t.wave);
    lumeno::pack::PcmSound fx = lumeno::pack::SynthEffect(), voice = lumeno::pack::SynthVoice();
    std::vector<uint8_t> w;
    lumeno::pack::MakeVorbisWave(fx, 0.4f, &w);
    lumeno::pack::WriteWholeFile(dir + "/wav/se.wav", w);
    lumeno::pack::MakeVorbisWave(voice, 0.4f, &w);
    lumeno::pack::WriteWholeFile(dir + "/wav/vo.wav", w);
    fs::path old = fs::current_path();
    fs::current_path(dir);
    static VorbisCodec vorbis;
    vorbis.Load("Vorbis.acm");
    lumeno::platform::AudioDevice::RenderStats stats;
    for (auto _ : state) {
        lumeno::platform::HostOptions o;
        o.headless = true;
        lumeno::platform::InitHost(o);
        SoundDevice ds;
        ds.Create(nullptr, kPriorityLevel, 2, 48000, 16);
        lumeno::Engine().soundDevice = &ds;
        std::vector<SoundBuffer> slots(15);
        slots[0].LoadStream("wav\\bgm.wav");
        slots[0].SetVolume(200, true);
        slots[0].Play(true);
        for (uint32_t ms = 0; ms < 600000; ms += 16) {
            if (ms % 2000 == 0) {
                SoundBuffer& b = slots[1 + (ms / 2000) % 14];
                b.Release();  // reload every time, as a new sound would be
                b.LoadStatic(ms % 4000 ? "wav\\se.wav" : "wav\\vo.wav");
                b.SetVolume(180, true);
                b.Play(false);
            }
            for (auto& b : slots) b.Tick(&b == &slots[0]);
            lumeno::platform::SleepMs(16);
        }
        stats = ds.GetDevice()->Stats();
        slots.clear();
        lumeno::Engine().soundDevice = nullptr;
    }
    state.counters["renders"] = double(stats.calls);
    state.counters["worst_us"] = stats.worst;
    state.counters["p999_us"] = stats.p999;
    state.counters["mean_us"] = stats.mean;
    fs::current_path(old);
    fs::remove_all(dir);
}
BENCHMARK(BM_HeadlessSoakWorstRender)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    using lumeno::bench::Seconds;
    return lumeno::bench::RunHeadlessBenchmarks(argc, argv, [](Seconds& real, Seconds& cpu) {
        // In CPU time, with the real-time ratio beside it for a loaded machine.
        auto line = [&](const char* what, const char* a, const char* b, double target) {
            if (!cpu.count(a) || !cpu.count(b) || cpu[b] <= 0) return;
            lumeno::bench::RatioLine(what, cpu[a] / cpu[b], "x", '<', target);
            std::printf("  (in real time %.3fx)\n", real[a] / real[b]);
        };
        std::printf("\n");
        line("mixer, 15 voices at 48 kHz / plain sum", "BM_Mixer15_48k", "BM_PlainSum15_48k", 4.0);
        line("mixer, 15 voices resampled from 44.1 kHz / plain sum", "BM_Mixer15_44k1Resampled", "BM_PlainSum15_44k1", 8.0);
        line("Vorbis wave decode / ov_read into a fresh buffer", "BM_DecodeVorbisWave", "BM_OvReadFreshBuffer", 1.1);
        line("Vorbis wave decode / ov_read into a reused buffer", "BM_DecodeVorbisWave", "BM_OvReadReusedBuffer", 1.2);
        if (!g_pairRatios.empty()) {
            std::vector<double> r = g_pairRatios;
            std::sort(r.begin(), r.end());
            lumeno::bench::RatioLine("Vorbis wave decode / ov_read into a fresh buffer, median of back-to-back pairs",
                                     r[r.size() / 2], "x", '<', 1.1);
        }
    });
}
