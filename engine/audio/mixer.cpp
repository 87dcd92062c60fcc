/*
 * A software mixer with a fixed pool of voices, each mixed to interleaved 16-bit stereo at one
 * output rate. CreateVoice takes a free slot; sources_ and voices_ share the same slot index. If
 * the format is not already 16-bit stereo at the output rate, the PCM is resampled into a private
 * buffer with cubic interpolation. Resampling is done incrementally as SetAvailable reports more
 * valid bytes. Render takes the mutex and mixes playing voices block by block through MixVoice.
 * Volume and pan changes are ramped over one block. The control calls change voice state under the
 * same mutex.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>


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

// Unsigned 8-bit samples are centred on 128, so 0 maps to -1.0 and 255 to about 0.99.
inline float Sample8(const uint8_t* d, uint64_t index) { return float(int(d[index]) - 128) * (1.0f / 128.0f); }
// memcpy reads a sample that may not be 2-byte aligned within the byte buffer.
inline float Sample16(const uint8_t* d, uint64_t index) {
    int16_t s;
    std::memcpy(&s, d + index * 2, 2);
    return float(s) * (1.0f / 32768.0f);
}

// Four-point cubic (Catmull-Rom) interpolation between x0 and x1 at t in [0, 1).
inline float Cubic(float xm1, float x0, float x1, float x2, float t) {
    float c1 = 0.5f * (x1 - xm1);
    float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    // At t = 0 this returns x0 exactly, and as t nears 1 it approaches x1.
    return ((c3 * t + c2) * t + c1) * t + x0;
}

// Values outside [-1, 1) saturate instead of wrapping.
inline int16_t ToSample(float v) { return int16_t(std::lrint(std::clamp(v * 32768.0f, -32768.0f, 32767.0f))); }

// Mixing block size. acc_ holds one block of stereo floats, and each gain ramp spans one block.
constexpr int kBlockFrames = 1024;

}  // namespace

// Level 255 gives VolumeTable[0] = 0 (full volume). Level 0 gives -10000 (silence). Level 128
// gives VolumeTable[127] = -595, about half amplitude.
int LevelToAttenuation(int level) { return VolumeTable[255 - std::clamp(level, 0, 255)]; }

// The input is in hundredths of a decibel, so gain = 10^(x/2000); for example -2000 gives 0.1.
// Values of -10000 and below return exactly zero rather than 10^-5.
float AttenuationToGain(int hundredthsDb) {
    if (hundredthsDb <= -10000) return 0.0f;
    if (hundredthsDb >= 0) return 1.0f;
    return float(std::pow(10.0, hundredthsDb / 2000.0));
}

// A rate of zero or below falls back to 48000. acc_ is sized once here, which is why Render works
// in blocks.
Mixer::Mixer(int outputRate) : outputRate_(outputRate > 0 ? outputRate : 48000) { acc_.resize(kBlockFrames * 2); }

// Returns the slot or -1. data is kept as a pointer, not copied, so it must stay valid until
// DestroyVoice. step is source frames per output frame in 32.32 fixed point. For example, 22050 Hz
// into 44100 Hz gives step 2^31 (0.5), and 1000 source frames become a rounded-up 2000 output
// frames. A direct voice plays data itself with no conversion.
int Mixer::CreateVoice(const PcmFormat& f, const uint8_t* data, uint32_t size, uint32_t available) {
    if (f.channels < 1 || f.channels > 2 || (f.bits != 8 && f.bits != 16) || f.rate < 1) return -1;
    int slot = -1;
    for (int i = 0; i < kMaxVoices && slot < 0; ++i)
        if (!sources_[i].data) slot = i;
    if (slot < 0) return -1;
    Source& s = sources_[slot];
    s = Source{};
    s.data = data;
    s.format = f;
    s.totalFrames = size / uint32_t(f.BlockAlign());
    s.step = (uint64_t(f.rate) << 32) / uint64_t(outputRate_);
    const bool direct = f.channels == 2 && f.bits == 16 && f.rate == outputRate_;
    uint64_t outFrames = direct ? s.totalFrames : ((s.totalFrames << 32) + s.step - 1) / s.step;
    if (!direct) {
        try {
            s.output.resize(size_t(outFrames) * 2);
        } catch (const std::bad_alloc&) {
            s = Source{};
            return -1;
        }
    }
    // Runs before the lock is taken. Render reads no frame at or past availableFrames, so
    // conversion never writes a frame the mixer is already reading.
    uint64_t ready = Convert(s, std::min<uint64_t>(available / uint32_t(f.BlockAlign()), s.totalFrames));

    std::lock_guard<std::mutex> lock(mutex_);
    Voice& v = voices_[slot];
    v = Voice{};
    v.used = true;
    v.frames = direct ? reinterpret_cast<const int16_t*>(data) : s.output.data();
    v.totalFrames = outFrames;
    v.availableFrames = ready;
    UpdateTargets(v);
    // Gains start at their targets, so a new voice does not fade in.
    v.gainL = v.targetL;
    v.gainR = v.targetR;
    return slot;
}

// Converts output frames from s.converted up to the last one whose four source taps are all
// available, and returns the converted count. With step 0.5 and 10 frames available, the target is
// ceil(8 / 0.5) = 16. Frame 15 uses source frames 6 to 9, while frame 16 would need frame 10. Once
// all data is present, every frame is converted, and taps past the end read as zero. A mono source
// is copied to both channels.
uint64_t Mixer::Convert(Source& s, uint64_t availableFrames) {
    const PcmFormat& f = s.format;
    if (s.output.empty()) return availableFrames;  // already in the device's format
    const uint64_t outFrames = s.output.size() / 2;
    uint64_t target;
    if (availableFrames >= s.totalFrames) {
        target = outFrames;
    } else {
        // Output frame j needs source frames up to floor(j * step) + 2.
        target = availableFrames > 2 ? std::min(outFrames, (((availableFrames - 2) << 32) + s.step - 1) / s.step) : 0;
    }
    const int ch = f.channels;
    const uint64_t total = s.totalFrames;
    auto at = [&](int64_t frame, int c) -> float {
        if (frame < 0 || uint64_t(frame) >= total) return 0.0f;
        uint64_t index = uint64_t(frame) * uint64_t(ch) + uint64_t(ch == 2 ? c : 0);
        return f.bits == 16 ? Sample16(s.data, index) : Sample8(s.data, index);
    };
    int16_t* out = s.output.data();
    for (uint64_t j = s.converted; j < target; ++j) {
        const uint64_t p = j * s.step;
        const int64_t i = int64_t(p >> 32);
        const float t = float(uint32_t(p)) * (1.0f / 4294967296.0f);
        const float l = Cubic(at(i - 1, 0), at(i, 0), at(i + 1, 0), at(i + 2, 0), t);
        const float r = ch == 2 ? Cubic(at(i - 1, 1), at(i, 1), at(i + 1, 1), at(i + 2, 1), t) : l;
        out[2 * j] = ToSample(l);
        out[2 * j + 1] = ToSample(r);
    }
    // The count never moves backwards, so a repeated or smaller availability does no work.
    s.converted = std::max(s.converted, target);
    return s.converted;
}

// The voice is cleared under the lock before its source is reset, so Render can no longer reach
// the buffer when it is freed. A slot whose data is null is free for CreateVoice.
void Mixer::DestroyVoice(int voice) {
    if (voice < 0 || voice >= kMaxVoices) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        voices_[voice] = Voice{};
    }
    sources_[voice] = Source{};  // freed once the device can no longer be reading it
}

// bytes counts valid bytes from the start of the data. Freed or out-of-range slots are ignored.
void Mixer::SetAvailable(int voice, uint32_t bytes) {
    if (voice < 0 || voice >= kMaxVoices || !sources_[voice].data) return;
    Source& s = sources_[voice];
    uint64_t ready = Convert(s, std::min<uint64_t>(bytes / uint32_t(s.format.BlockAlign()), s.totalFrames));
    std::lock_guard<std::mutex> lock(mutex_);
    voices_[voice].availableFrames = ready;
}

// Has no effect on an unused slot. On a voice that is already playing, it only changes loop and
// keeps the position. A voice with no frames never starts.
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

// Converts the byte offset to a source frame, then to an output frame rounded up (frame / step).
// Offsets at or past the end are ignored.
void Mixer::SetPosition(int voice, uint32_t byteOffset) {
    if (voice < 0 || voice >= kMaxVoices || !sources_[voice].data) return;
    const Source& s = sources_[voice];
    uint64_t frame = byteOffset / uint32_t(s.format.BlockAlign());
    if (frame >= s.totalFrames) return;
    uint64_t out = s.output.empty() ? frame : ((frame << 32) + s.step - 1) / s.step;
    std::lock_guard<std::mutex> lock(mutex_);
    Voice& v = voices_[voice];
    if (out < v.totalFrames) v.pos = out;
}

// Inverse of SetPosition with truncation. With step 0.5, output position 2001 reports source frame
// 1000, so setting and then reading a position can differ slightly.
uint32_t Mixer::GetPosition(int voice) const {
    if (voice < 0 || voice >= kMaxVoices || !sources_[voice].data) return 0;
    const Source& s = sources_[voice];
    uint64_t pos;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pos = voices_[voice].pos;
    }
    uint64_t frame = s.output.empty() ? pos : (pos * s.step) >> 32;
    return uint32_t(frame * uint64_t(s.format.BlockAlign()));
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

// masterGain_ is cached so Render does not call pow on every block.
void Mixer::SetMasterVolume(int hundredthsDb) {
    std::lock_guard<std::mutex> lock(mutex_);
    master_ = std::clamp(hundredthsDb, -10000, 0);
    masterGain_ = AttenuationToGain(master_);
}

int Mixer::GetMasterVolume() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return master_;
}

// A positive pan attenuates only the left channel and a negative pan only the right. Pan 2000
// leaves the left at 0.1 of the volume gain and the right at full.
void Mixer::UpdateTargets(Voice& v) {
    // The samples are 16-bit; the scale to [-1, 1) is folded into the gains.
    float g = AttenuationToGain(v.volume) * (1.0f / 32768.0f);
    v.targetL = g * (v.pan > 0 ? AttenuationToGain(-v.pan) : 1.0f);
    v.targetR = g * (v.pan < 0 ? AttenuationToGain(v.pan) : 1.0f);
}

// Adds one block of the voice into acc. The gain moves linearly from its current value to the
// target, and x counts from the block start, so the ramp stays continuous across a loop wrap.
// Frames that are not yet available still advance pos. At the end, a voice without loop stops and
// rewinds to 0.
void Mixer::MixVoice(Voice& v, float* acc, int frames) {
    const int16_t* d = v.frames;
    const uint64_t total = v.totalFrames;
    const uint64_t avail = v.availableFrames;
    const float gL = v.gainL, gR = v.gainR;
    const float dL = (v.targetL - gL) / float(frames), dR = (v.targetR - gR) / float(frames);
    const bool ramp = dL != 0.0f || dR != 0.0f;
    int i = 0;
    while (i < frames) {
        if (v.pos >= total) {
            if (!v.loop) {
                v.playing = false;
                v.pos = 0;
                break;
            }
            v.pos %= total;
        }
        const uint64_t run = std::min<uint64_t>(uint64_t(frames - i), total - v.pos);
        // Frames not decoded yet sound as silence.
        const int audible = int(v.pos < avail ? std::min(run, avail - v.pos) : 0);
        const int16_t* s = d + v.pos * 2;
        float* a = acc + 2 * i;
        if (!ramp) {
            for (int k = 0; k < audible; ++k) {
                a[2 * k] += float(s[2 * k]) * gL;
                a[2 * k + 1] += float(s[2 * k + 1]) * gR;
            }
        } else {
            for (int k = 0; k < audible; ++k) {
                const float x = float(i + k);
                a[2 * k] += float(s[2 * k]) * (gL + dL * x);
                a[2 * k + 1] += float(s[2 * k + 1]) * (gR + dR * x);
            }
        }
        v.pos += run;
        i += int(run);
    }
    v.gainL = v.targetL;
    v.gainR = v.targetR;
}

// The whole mix runs under the mutex, so control calls wait for it to finish. out receives frames
// * 2 interleaved samples, and the master gain is applied last with saturation.
void Mixer::Render(int16_t* out, int frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (frames > 0) {
        const int n = std::min(frames, kBlockFrames);
        float* acc = acc_.data();
        std::fill(acc, acc + 2 * n, 0.0f);
        for (Voice& v : voices_)
            if (v.used && v.playing && v.totalFrames > 0) MixVoice(v, acc, n);
        const float m = masterGain_;
        for (int k = 0; k < 2 * n; ++k) out[k] = ToSample(acc[k] * m);
        out += 2 * n;
        frames -= n;
    }
}

}  // namespace lumeno::audio
