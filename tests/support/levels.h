#pragma once
// Levels of mixed sound, one set of helpers for every sound test: the RMS of one channel over a range
// of frames, the RMS per window of a mixed-output WAVE file, and the mean of a run of windows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/lib/archive_writer.h"
#include "tools/lib/wave_writer.h"

namespace lumeno::testing {

// RMS of `channel` of interleaved 16-bit samples, `channels` a frame, over frames [from, to).
inline double Rms(const int16_t* samples, size_t from, size_t to, int channel = 0, int channels = 2) {
    double sum = 0;
    for (size_t k = from; k < to; ++k) {
        double v = samples[k * channels + channel];
        sum += v * v;
    }
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

inline double Rms(const std::vector<int16_t>& samples, size_t from, size_t to, int channel = 0, int channels = 2) {
    to = std::min(to, samples.size() / channels);
    return Rms(samples.data(), from, to, channel, channels);
}

// The left channel's RMS per window of `ms` milliseconds of a 16-bit stereo WAVE file (the mixed
// output); `seconds`, when given, gets the file's length. A file that is not such a WAVE fails the test.
inline std::vector<double> WaveLevels(const std::filesystem::path& wave, int ms, double* seconds = nullptr) {
    std::vector<uint8_t> file;
    lumeno::pack::PcmSound pcm;
    std::string why;
    std::vector<double> out;
    if (seconds) *seconds = 0;
    if (!lumeno::pack::ReadWholeFile(wave.string(), &file) || !lumeno::pack::ParsePcmWave(file, &pcm, &why) ||
        pcm.bits != 16 || pcm.channels != 2) {
        ADD_FAILURE() << wave << " is not a 16-bit stereo WAVE file " << why;
        return out;
    }
    std::vector<int16_t> s(pcm.data.size() / 2);
    std::memcpy(s.data(), pcm.data.data(), s.size() * 2);
    const size_t frames = s.size() / 2, window = size_t(pcm.rate) * ms / 1000;
    if (seconds) *seconds = double(frames) / pcm.rate;
    for (size_t start = 0; window && start + window <= frames; start += window)
        out.push_back(Rms(s.data(), start, start + window));
    return out;
}

// The mean of windows [from, to) (those that exist).
inline double Mean(const std::vector<double>& v, size_t from, size_t to) {
    double s = 0;
    size_t n = 0;
    for (size_t i = from; i < to && i < v.size(); ++i, ++n) s += v[i];
    return n ? s / n : 0;
}

}  // namespace lumeno::testing
