#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumeno::audio {

// round(2000 * log10((256 - i) / 256)), rounded half away from zero; the last entry is silence.
const int VolumeTable[256] = {
    0, -3, -7, -10, -14, -17, -21, -24, -28, -31, -35, -38, -42, -45, -49, -52,
    -56, -60, -63, -67, -71, -74, -78, -82, -86, -89, -93, -97, -101, -104, -108, -112,
    -116, -120, -124, -128, -132, -136, -140, -144, -148, -152, -156, -160, -164, -168, -172, -176,
    -180, -185, -189, -193, -197, -201, -206, -210, -214, -219, -223, -228, -232, -236, -241, -245,
    -250, -254, -259, -264, -268, -273, -277, -282, -287, -292, -296, -301, -306, -311, -316, -321,
    -325, -330, -335, -340, -345, -350, -356, -361, -366, -371, -376, -382, -387, -392, -397, -403,
    -408, -414, -419, -425, -430, -436, -441, -447, -453, -459, -464, -470, -476, -482, -488, -494,
    -500, -506, -512, -518, -524, -530, -537, -543, -549, -556, -562, -569, -575, -582, -589, -595,
    -602, -609, -616, -623, -630, -637, -644, -651, -658, -665, -673, -680, -688, -695, -703, -710,
    -718, -726, -734, -742, -750, -758, -766, -774, -782, -791, -799, -808, -816, -825, -834, -843,
    -852, -861, -870, -880, -889, -898, -908, -918, -928, -937, -947, -958, -968, -978, -989, -1000,
    -1010, -1021, -1032, -1043, -1055, -1066, -1078, -1090, -1102, -1114, -1126, -1139, -1151, -1164, -1177, -1191,
    -1204, -1218, -1232, -1246, -1260, -1275, -1290, -1305, -1320, -1336, -1352, -1368, -1384, -1401, -1419, -1436,
    -1454, -1472, -1491, -1510, -1530, -1550, -1570, -1591, -1612, -1634, -1657, -1680, -1704, -1728, -1754, -1779,
    -1806, -1834, -1862, -1892, -1922, -1954, -1987, -2021, -2056, -2093, -2132, -2172, -2214, -2259, -2306, -2356,
    -2408, -2464, -2524, -2589, -2658, -2734, -2816, -2908, -3010, -3126, -3260, -3419, -3612, -3862, -4214, -10000,
};

namespace {

template <typename Sample>
inline float Load(const uint8_t* data, uint64_t index) {
    if constexpr (sizeof(Sample) == 1) {
        return float(int(data[index]) - 128) * (1.0f / 128.0f);
    } else {
        int16_t s;
        std::memcpy(&s, data + index * 2, 2);
        return float(s) * (1.0f / 32768.0f);
    }
}

// Four-point cubic (Catmull-Rom) interpolation between x0 and x1 at t in [0, 1).
inline float Cubic(float xm1, float x0, float x1, float x2, float t) {
    float c1 = 0.5f * (x1 - xm1);
    float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return ((c3 * t + c2) * t + c1) * t + x0;
}

constexpr int kBlockFrames = 1024;

}  // namespace

int LevelToAttenuation(int level) { return VolumeTable[255 - std::clamp(level, 0, 255)]; }

float AttenuationToGain(int hundredthsDb) {
    if (hundredthsDb <= -10000) return 0.0f;
    if (hundredthsDb >= 0) return 1.0f;
    return float(std::pow(10.0, hundredthsDb / 2000.0));
}

Mixer::Mixer(int outputRate) : outputRate_(outputRate > 0 ? outputRate : 48000) { acc_.resize(kBlockFrames * 2); }

int Mixer::CreateVoice(const PcmFormat& f, const uint8_t* data, uint32_t size, uint32_t available) {
    if (f.channels < 1 || f.channels > 2 || (f.bits != 8 && f.bits != 16) || f.rate < 1) return -1;
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < kMaxVoices; ++i) {
        Voice& v = voices_[i];
        if (v.used) continue;
        v = Voice{};
        v.used = true;
        v.data = data;
        v.format = f;
        v.totalFrames = size / uint32_t(f.BlockAlign());
        v.availableFrames = std::min<uint64_t>(available / uint32_t(f.BlockAlign()), v.totalFrames);
        v.step = (uint64_t(f.rate) << 32) / uint64_t(outputRate_);
        UpdateTargets(v);
        v.gainL = v.targetL;
        v.gainR = v.targetR;
        return i;
    }
    return -1;
}

void Mixer::DestroyVoice(int voice) {
    if (voice < 0 || voice >= kMaxVoices) return;
    std::lock_guard<std::mutex> lock(mutex_);
    voices_[voice] = Voice{};
}

void Mixer::SetAvailable(int voice, uint32_t bytes) {
    if (voice < 0 || voice >= kMaxVoices) return;
    std::lock_guard<std::mutex> lock(mutex_);
    Voice& v = voices_[voice];
    if (v.used) v.availableFrames = std::min<uint64_t>(bytes / uint32_t(v.format.BlockAlign()), v.totalFrames);
}

void Mixer::Play(int voice, bool loop) {
    if (voice < 0 || voice >= kMaxVoices) return;
    std::lock_guard<std::mutex> lock(mutex_);
    Voice& v = voices_[voice];
    if (!v.used) return;
    if (!v.playing) {
        // A sound that starts begins at its level at once; only changes while playing are ramped.
        v.gainL = v.targetL;
        v.gainR = v.targetR;
    }
    v.playing = v.totalFrames > 0;
    v.loop = loop;
}

void Mixer::Stop(int voice) {
    if (voice < 0 || voice >= kMaxVoices) return;
    std::lock_guard<std::mutex> lock(mutex_);
    voices_[voice].playing = false;
}

bool Mixer::IsPlaying(int voice) const {
    if (voice < 0 || voice >= kMaxVoices) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return voices_[voice].playing;
}

void Mixer::SetPosition(int voice, uint32_t byteOffset) {
    if (voice < 0 || voice >= kMaxVoices) return;
    std::lock_guard<std::mutex> lock(mutex_);
    Voice& v = voices_[voice];
    if (!v.used) return;
    uint64_t frame = byteOffset / uint32_t(v.format.BlockAlign());
    if (frame >= v.totalFrames) return;
    v.pos = frame;
    v.frac = 0;
}

uint32_t Mixer::GetPosition(int voice) const {
    if (voice < 0 || voice >= kMaxVoices) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    const Voice& v = voices_[voice];
    return uint32_t(v.pos * uint64_t(v.format.BlockAlign()));
}

void Mixer::SetVolume(int voice, int hundredthsDb) {
    if (voice < 0 || voice >= kMaxVoices) return;
    std::lock_guard<std::mutex> lock(mutex_);
    Voice& v = voices_[voice];
    v.volume = std::clamp(hundredthsDb, -10000, 0);
    UpdateTargets(v);
}

int Mixer::GetVolume(int voice) const {
    if (voice < 0 || voice >= kMaxVoices) return -10000;
    std::lock_guard<std::mutex> lock(mutex_);
    return voices_[voice].volume;
}

void Mixer::SetPan(int voice, int hundredthsDb) {
    if (voice < 0 || voice >= kMaxVoices) return;
    std::lock_guard<std::mutex> lock(mutex_);
    Voice& v = voices_[voice];
    v.pan = std::clamp(hundredthsDb, -10000, 10000);
    UpdateTargets(v);
}

int Mixer::GetPan(int voice) const {
    if (voice < 0 || voice >= kMaxVoices) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return voices_[voice].pan;
}

void Mixer::SetMasterVolume(int hundredthsDb) {
    std::lock_guard<std::mutex> lock(mutex_);
    master_ = std::clamp(hundredthsDb, -10000, 0);
    masterGain_ = AttenuationToGain(master_);
}

int Mixer::GetMasterVolume() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return master_;
}

void Mixer::UpdateTargets(Voice& v) {
    float g = AttenuationToGain(v.volume);
    v.targetL = g * (v.pan > 0 ? AttenuationToGain(-v.pan) : 1.0f);
    v.targetR = g * (v.pan < 0 ? AttenuationToGain(v.pan) : 1.0f);
}

template <typename Sample, int Ch>
void Mixer::MixVoice(Voice& v, float* acc, int frames) {
    const uint8_t* d = v.data;
    const uint64_t total = v.totalFrames;
    const uint64_t avail = v.availableFrames;
    float gL = v.gainL, gR = v.gainR;
    const float dL = (v.targetL - gL) / float(frames), dR = (v.targetR - gR) / float(frames);
    const bool ramp = dL != 0.0f || dR != 0.0f;
    int i = 0;

    auto endReached = [&]() {
        if (v.loop) {
            v.pos %= total;
            return false;
        }
        v.playing = false;
        v.pos = 0;
        v.frac = 0;
        return true;
    };

    if (v.step == (uint64_t(1) << 32) && v.frac == 0) {
        // Same rate as the device: no interpolation.
        while (i < frames) {
            if (v.pos >= total && endReached()) break;
            uint64_t run = std::min<uint64_t>(uint64_t(frames - i), total - v.pos);
            uint64_t audible = v.pos < avail ? std::min(run, avail - v.pos) : 0;
            float* a = acc + 2 * i;
            if (!ramp) {
                for (uint64_t k = 0; k < audible; ++k) {
                    float l = Load<Sample>(d, (v.pos + k) * Ch);
                    float r = Ch == 2 ? Load<Sample>(d, (v.pos + k) * Ch + 1) : l;
                    a[2 * k] += l * gL;
                    a[2 * k + 1] += r * gR;
                }
            } else {
                for (uint64_t k = 0; k < audible; ++k) {
                    float l = Load<Sample>(d, (v.pos + k) * Ch);
                    float r = Ch == 2 ? Load<Sample>(d, (v.pos + k) * Ch + 1) : l;
                    a[2 * k] += l * (gL + dL * float(i + int(k)));
                    a[2 * k + 1] += r * (gR + dR * float(i + int(k)));
                }
            }
            v.pos += run;
            i += int(run);
        }
    } else {
        const uint32_t stepFrac = uint32_t(v.step);
        const uint64_t stepInt = v.step >> 32;
        auto sampleAt = [&](int64_t f, int c) -> float {
            if (f < 0) {
                if (!v.loop) return 0.0f;
                f += int64_t(total);
            } else if (uint64_t(f) >= total) {
                if (!v.loop) return 0.0f;
                f -= int64_t(total);
            }
            if (f < 0 || uint64_t(f) >= avail) return 0.0f;
            return Load<Sample>(d, uint64_t(f) * Ch + c);
        };
        for (; i < frames; ++i) {
            if (v.pos >= total && endReached()) break;
            const float t = float(v.frac) * (1.0f / 4294967296.0f);
            const int64_t p = int64_t(v.pos);
            float l, r;
            if (p >= 1 && uint64_t(p) + 2 < avail) {
                const uint64_t b = (uint64_t(p) - 1) * Ch;
                l = Cubic(Load<Sample>(d, b), Load<Sample>(d, b + Ch), Load<Sample>(d, b + 2 * Ch),
                          Load<Sample>(d, b + 3 * Ch), t);
                r = Ch == 2 ? Cubic(Load<Sample>(d, b + 1), Load<Sample>(d, b + Ch + 1),
                                    Load<Sample>(d, b + 2 * Ch + 1), Load<Sample>(d, b + 3 * Ch + 1), t)
                            : l;
            } else {
                l = Cubic(sampleAt(p - 1, 0), sampleAt(p, 0), sampleAt(p + 1, 0), sampleAt(p + 2, 0), t);
                r = Ch == 2 ? Cubic(sampleAt(p - 1, 1), sampleAt(p, 1), sampleAt(p + 1, 1), sampleAt(p + 2, 1), t) : l;
            }
            acc[2 * i] += l * (gL + dL * float(i));
            acc[2 * i + 1] += r * (gR + dR * float(i));
            uint64_t f = uint64_t(v.frac) + stepFrac;
            v.pos += stepInt + (f >> 32);
            v.frac = uint32_t(f);
        }
    }
    v.gainL = v.targetL;
    v.gainR = v.targetR;
}

void Mixer::Render(int16_t* out, int frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (frames > 0) {
        int n = std::min(frames, kBlockFrames);
        float* acc = acc_.data();
        std::fill(acc, acc + 2 * n, 0.0f);
        for (Voice& v : voices_) {
            if (!v.used || !v.playing || v.totalFrames == 0) continue;
            if (v.format.bits == 16) {
                if (v.format.channels == 2) MixVoice<int16_t, 2>(v, acc, n);
                else MixVoice<int16_t, 1>(v, acc, n);
            } else {
                if (v.format.channels == 2) MixVoice<uint8_t, 2>(v, acc, n);
                else MixVoice<uint8_t, 1>(v, acc, n);
            }
        }
        const float m = masterGain_ * 32768.0f;
        for (int k = 0; k < 2 * n; ++k) {
            float s = acc[k] * m;
            s = std::clamp(s, -32768.0f, 32767.0f);
            out[k] = int16_t(std::lrint(s));
        }
        out += 2 * n;
        frames -= n;
    }
}

}  // namespace lumeno::audio
