/*
 * Shared pieces for the sound tests. Sine builds PCM test tones, ReadOutput reads back the WAVE
 * the headless device writes, and WithGranules rewrites Ogg granule positions to make lying
 * streams. AudioTest gives each test its own temporary folder as the current folder, resets the
 * settings, collects error numbers in errors_ and loads the Vorbis codec. StartDevice must run
 * before any SoundBuffer is used: it creates the headless device and fills every engine sound
 * slot. TearDown deletes the buffers, stops the device, returns to the old folder and removes the
 * temporary one.
 */
#pragma once
// Shared by the sound tests: a game folder of its own, a headless host (sound rendered on the
// virtual clock), a sound device in the engine table and the error boxes collected in order.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/sound_device.h"
#include "engine/audio/errors.h"
#include "engine/audio/wave.h"
#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "platform/audio.h"
#include "platform/file.h"
#include "platform/files.h"
#include "platform/host.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/wave_writer.h"

namespace audiotest {

using lumeno::pack::PcmSound;

inline PcmSound Sine(int rate, int channels, double seconds, double hz, double amp = 0.5, int bits = 16) {
    PcmSound s;
    s.rate = rate;
    s.channels = channels;
    s.bits = bits;
    // Whole frames only. 0.1 s at 44100 Hz is 4410 frames, which in 16-bit stereo is 17640 bytes.
    // A length of 0 seconds gives empty data.
    size_t n = size_t(seconds * rate);
    s.data.resize(n * channels * bits / 8);
    for (size_t i = 0; i < n; ++i) {
        double v = amp * std::sin(2 * M_PI * hz * double(i) / rate);
        for (int c = 0; c < channels; ++c) {
            // Any bits other than 16 take the 8-bit path.
            if (bits == 16) {
                int16_t x = int16_t(std::lrint(v * 32767));
                std::memcpy(&s.data[(i * channels + c) * 2], &x, 2);
            } else {
                // 8-bit samples are unsigned, centred on 128.
                s.data[i * channels + c] = uint8_t(std::lrint(128 + v * 127));
            }
        }
    }
    return s;
}

// Interleaved 16-bit samples of a WAVE written by the headless device.
inline std::vector<int16_t> ReadOutput(const std::string& path, int* rate = nullptr, int* channels = nullptr) {
    std::vector<uint8_t> f;
    // Returns empty when the file is missing or shorter than the 44-byte header.
    if (!lumeno::pack::ReadWholeFile(path, &f) || f.size() < 44) return {};
    uint32_t dataSize;
    // Reads the fixed offsets of a plain 44-byte WAVE header (channels at 22, rate at 24, data
    // size at 40) as little-endian values.
    std::memcpy(&dataSize, &f[40], 4);
    if (rate) std::memcpy(rate, &f[24], 4);
    if (channels) {
        uint16_t c;
        std::memcpy(&c, &f[22], 2);
        *channels = c;
    }
    // The data size is capped at what the file really holds, and an odd last byte is dropped.
    std::vector<int16_t> out(std::min<size_t>(dataSize, f.size() - 44) / 2);
    std::memcpy(out.data(), &f[44], out.size() * 2);
    return out;
}

// Rewrites the granule position of every audio page (header pages keep theirs) and fixes the
// checksums.
inline std::vector<uint8_t> WithGranules(std::vector<uint8_t> ogg, const std::function<uint64_t(uint64_t was, bool last)>& granule) {
    // The Ogg page checksum: CRC-32 with polynomial 0x04C11DB7, shifted most significant bit
    // first, starting from zero.
    auto crc = [](const uint8_t* p, size_t n) {
        uint32_t c = 0;
        for (size_t i = 0; i < n; ++i) {
            c ^= uint32_t(p[i]) << 24;
            for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        }
        return c;
    };
    size_t page = 0;
    // Walks page by page and stops when fewer than 27 header bytes remain.
    for (size_t pos = 0; pos + 27 <= ogg.size(); ++page) {
        size_t segs = ogg[pos + 26], body = 0;
        for (size_t i = 0; i < segs; ++i) body += ogg[pos + 27 + i];
        // A page's length is its 27-byte header, its segment table (count at byte 26), and a body
        // that is the sum of the segment sizes.
        const size_t len = 27 + segs + body;
        // The first two pages are left as they are. Granules are the 8 little-endian bytes at
        // offset 6.
        if (page >= 2) {
            uint64_t was = 0;
            for (int k = 7; k >= 0; --k) was = was << 8 | ogg[pos + 6 + k];
            // last is true for the page that reaches the end of the data.
            uint64_t g = granule(was, pos + len >= ogg.size());
            for (int k = 0; k < 8; ++k) ogg[pos + 6 + k] = uint8_t(g >> (8 * k));
            // The checksum field is zeroed before the CRC is taken over the whole page, then the
            // CRC is stored little-endian.
            std::memset(&ogg[pos + 22], 0, 4);
            uint32_t c = crc(&ogg[pos], len);
            for (int k = 0; k < 4; ++k) ogg[pos + 22 + k] = uint8_t(c >> (8 * k));
        }
        pos += len;
    }
    return ogg;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = lumeno::platform::MakeTempFolder("/tmp/lumeno-audio-XXXXXX");
        oldCwd_ = lumeno::platform::CurrentFolder();
        // Keeps a folder that TearDown can always change back to.
        if (oldCwd_.empty()) oldCwd_ = "/";
        ASSERT_TRUE(lumeno::platform::ChangeDirectory(dir_));
        std::filesystem::create_directory(dir_ + "/wav");
        lumeno::audio::ResetLastError();
        // Records every audio error number in the order it is raised, for tests that compare
        // errors_.
        lumeno::audio::SetAudioErrorSink([this](const lumeno::audio::LastAudioError& e) { errors_.push_back(e.number); });
        // Fresh settings, so a change such as Bgm.AllBgm does not carry over into the next test.
        lumeno::Settings() = lumeno::SettingsStore();
        vorbis_.Load("Vorbis.acm");
    }
    void TearDown() override {
        for (auto*& b : lumeno::Engine().sounds) {
            // The buffers are deleted while the device still exists, before StopDevice.
            delete b;
            b = nullptr;
        }
        StopDevice();
        lumeno::audio::SetAudioErrorSink(nullptr);
        vorbis_.Unload();
        // Aborts the whole run when it cannot return to the old folder.
        if (!lumeno::platform::ChangeDirectory(oldCwd_)) std::abort();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // A headless host and the sound device; `audioOut` receives the mix.
    void StartDevice(const std::string& audioOut = "") {
        lumeno::platform::HostOptions o;
        o.headless = true;
        o.audioOut = audioOut;
        lumeno::platform::InitHost(o);
        ds_ = std::make_unique<SoundDevice>();
        // A 2-channel, 48000 Hz, 16-bit device. On failure ASSERT returns from StartDevice early,
        // before the device is registered.
        ASSERT_TRUE(ds_->Create(nullptr, kPriorityLevel, 2, 48000, 16));
        lumeno::Engine().soundDevice = ds_.get();
        // Every engine slot gets a new buffer, so Slot(i) is valid only after StartDevice.
        for (auto*& b : lumeno::Engine().sounds) b = new SoundBuffer();
    }
    void StopDevice() {
        // The engine's pointer is cleared before the device is destroyed.
        lumeno::Engine().soundDevice = nullptr;
        ds_.reset();
    }
    SoundBuffer& Slot(int i) { return *lumeno::Engine().sounds[i]; }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = dir_ + "/wav/" + name;
        EXPECT_TRUE(lumeno::pack::WriteWholeFile(path, bytes));
        // Writes under dir_/wav and returns the name relative to dir_, the current folder after
        // SetUp, with a backslash separator.
        return "wav\\" + name;
    }
    std::string WritePcm(const std::string& name, const PcmSound& s, lumeno::pack::WaveOptions o = {}) {
        return Write(name, lumeno::pack::BuildPcmWave(s, o));
    }
    std::string WriteVorbis(const std::string& name, const PcmSound& s, float quality = 0.3f) {
        std::vector<uint8_t> w;
        std::string err;
        // The encoder's error text is shown when making the Vorbis WAVE fails.
        EXPECT_TRUE(lumeno::pack::MakeVorbisWave(s, quality, &w, &err)) << err;
        return Write(name, w);
    }

    std::string dir_, oldCwd_;
    std::vector<int> errors_;
    std::unique_ptr<SoundDevice> ds_;
    VorbisCodec vorbis_;
};

}  // namespace audiotest
