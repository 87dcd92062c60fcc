// The headless output device: the mix is rendered as the virtual clock advances, in blocks of the
// size a real device asks for, and written to a 48 kHz WAVE file when one is wanted. Also the Ogg
// page filter, which needs no codec library.
#include <algorithm>
#include <array>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/host.h"

namespace lumeno::platform {
namespace {

// Ogg page checksum: CRC-32, polynomial 0x04C11DB7, no reflection, initial value 0.
uint32_t OggCrc(const uint8_t* p, size_t n, uint32_t crc = 0) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ p[i]) & 0xFF];
    return crc;
}

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

int64_t ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class VirtualAudioDevice;
std::vector<VirtualAudioDevice*>& LiveDevices() {
    static std::vector<VirtualAudioDevice*> v;
    return v;
}

class VirtualAudioDevice final : public AudioDevice {
public:
    VirtualAudioDevice(int rate, int channels, AudioRenderFn render, const std::string& path)
        : rate_(rate), channels_(channels), render_(std::move(render)) {
        if (!path.empty()) {
            file_ = std::fopen(path.c_str(), "wb");
            if (file_) WriteHeader();
        }
        static bool registered = false;
        if (!registered) {
            // Listeners stay registered for the whole run; they serve whichever devices are open.
            registered = true;
            OnVirtualTimeAdvance([](uint64_t from, uint64_t to) {
                if (to <= from) return;
                for (VirtualAudioDevice* d : LiveDevices()) d->Advance(to - from);
            });
        }
        LiveDevices().push_back(this);
    }

    ~VirtualAudioDevice() override {
        auto& v = LiveDevices();
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        if (file_) {
            WriteHeader();
            std::fclose(file_);
        }
    }

    int Rate() const override { return rate_; }
    int Channels() const override { return channels_; }
    RenderStats Stats() const override {
        RenderStats r;
        r.calls = times_.size();
        if (times_.empty()) return r;
        std::vector<int64_t> sorted = times_;
        std::sort(sorted.begin(), sorted.end());
        int64_t total = 0;
        for (int64_t t : sorted) total += t;
        r.worst = sorted.back() / 1000.0;
        r.mean = double(total) / double(sorted.size()) / 1000.0;
        r.p999 = sorted[std::min(sorted.size() - 1, sorted.size() * 999 / 1000)] / 1000.0;
        return r;
    }

    void Advance(uint64_t ms) {
        remainder_ += ms * uint64_t(rate_);
        uint64_t frames = remainder_ / 1000;
        remainder_ %= 1000;
        while (frames > 0) {
            int n = int(std::min<uint64_t>(frames, kBlock));
            block_.assign(size_t(n) * channels_, 0);
            // Thread CPU time: headless runs share the machine, and time spent preempted is not ours.
            int64_t t0 = ThreadCpuNs();
            render_(block_.data(), n);
            int64_t ns = ThreadCpuNs() - t0;
            times_.push_back(ns);
            if (file_) {
                // The file is little-endian like the machine; sizes are kept right after every block.
                std::fwrite(block_.data(), sizeof(int16_t), block_.size(), file_);
                dataBytes_ += uint64_t(block_.size()) * sizeof(int16_t);
                WriteHeader();
            }
            frames -= uint64_t(n);
        }
    }

private:
    static constexpr uint64_t kBlock = 1024;

    void WriteHeader() {
        uint32_t data = uint32_t(std::min<uint64_t>(dataBytes_, 0xFFFFFFFFull - 36));
        uint8_t h[44];
        auto put32 = [&](int off, uint32_t v) { std::memcpy(h + off, &v, 4); };
        auto put16 = [&](int off, uint16_t v) { std::memcpy(h + off, &v, 2); };
        std::memcpy(h, "RIFF", 4);
        put32(4, 36 + data);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put32(16, 16);
        put16(20, 1);
        put16(22, uint16_t(channels_));
        put32(24, uint32_t(rate_));
        put32(28, uint32_t(rate_ * channels_ * 2));
        put16(32, uint16_t(channels_ * 2));
        put16(34, 16);
        std::memcpy(h + 36, "data", 4);
        put32(40, data);
        long end = std::ftell(file_);
        std::fseek(file_, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, file_);
        std::fseek(file_, end < 44 ? 44 : end, SEEK_SET);
        std::fflush(file_);
    }

    int rate_, channels_;
    AudioRenderFn render_;
    FILE* file_ = nullptr;
    uint64_t dataBytes_ = 0;
    uint64_t remainder_ = 0;
    std::vector<int64_t> times_;
    std::vector<int16_t> block_;
};

}  // namespace

std::vector<uint8_t> FirstOggStream(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size);
    bool haveSerial = false;
    uint32_t serial = 0;
    size_t pos = 0;
    while (pos + 27 <= size) {
        const uint8_t* p = data + pos;
        if (std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) {
            const void* next = std::memchr(p + 1, 'O', size - pos - 1);
            if (!next) break;
            pos = size_t(static_cast<const uint8_t*>(next) - data);
            continue;
        }
        size_t segs = p[26];
        if (pos + 27 + segs > size) break;
        size_t body = 0;
        for (size_t i = 0; i < segs; ++i) body += p[27 + i];
        size_t len = 27 + segs + body;
        if (pos + len > size) break;  // a cut page ends the stream
        // Check the page's checksum so that a stray "OggS" inside damaged data does not swallow pages.
        uint8_t zero[4] = {0, 0, 0, 0};
        uint32_t crc = OggCrc(p, 22);
        crc = OggCrc(zero, 4, crc);
        crc = OggCrc(p + 26, len - 26, crc);
        if (crc != Le32(p + 22)) {
            ++pos;
            continue;
        }
        uint32_t s = Le32(p + 14);
        if (!haveSerial) {
            haveSerial = true;
            serial = s;
        }
        if (s == serial) {
            out.insert(out.end(), p, p + len);
            if (p[5] & 0x04) break;  // end of the first stream
        }
        pos += len;
    }
    return out;
}

std::unique_ptr<AudioDevice> OpenVirtualAudioDevice(int rate, int channels, AudioRenderFn render,
                                                    const std::string& wavePath) {
    return std::make_unique<VirtualAudioDevice>(rate, channels, std::move(render), wavePath);
}

}  // namespace lumeno::platform
