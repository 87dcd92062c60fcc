// The SDL output device, and the Ogg Vorbis decoding shared by both platforms.
#include "platform/audio.h"

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/host.h"

namespace lumeno::platform {
namespace {

class SdlAudioDevice final : public AudioDevice {
public:
    ~SdlAudioDevice() override {
        if (id_ != 0) SDL_CloseAudioDevice(id_);  // waits for a running callback
    }

    bool Open(const std::string& name, int rate, int channels, AudioRenderFn render, std::string* error) {
        render_ = std::move(render);
        SDL_AudioSpec want{}, have{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = Uint8(channels);
        want.samples = 1024;
        want.callback = &SdlAudioDevice::Callback;
        want.userdata = this;
        // No allowed changes: SDL converts to whatever the hardware wants, our mixer sees this format.
        id_ = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &have, 0);
        if (id_ == 0) {
            if (error) *error = SDL_GetError();
            return false;
        }
        rate_ = have.freq;
        channels_ = have.channels;
        SDL_PauseAudioDevice(id_, 0);
        return true;
    }

    int Rate() const override { return rate_; }
    int Channels() const override { return channels_; }
    double WorstRenderMicros() const override { return worstNs_.load(std::memory_order_relaxed) / 1000.0; }

private:
    static void SDLCALL Callback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<SdlAudioDevice*>(user);
        auto t0 = std::chrono::steady_clock::now();
        int frames = len / int(sizeof(int16_t) * self->channels_);
        self->render_(reinterpret_cast<int16_t*>(stream), frames);
        int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
        if (ns > self->worstNs_.load(std::memory_order_relaxed)) self->worstNs_.store(ns, std::memory_order_relaxed);
    }

    SDL_AudioDeviceID id_ = 0;
    int rate_ = 0;
    int channels_ = 0;
    AudioRenderFn render_;
    std::atomic<int64_t> worstNs_{0};
};

bool InitAudioSubsystem() {
    if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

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

}  // namespace

std::vector<std::string> AudioDeviceNames() {
    std::vector<std::string> names;
    if (Headless() || !InitAudioSubsystem()) return names;
    int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i) {
        const char* s = SDL_GetAudioDeviceName(i, 0);
        if (s) names.emplace_back(s);
    }
    return names;
}

std::unique_ptr<AudioDevice> OpenAudioDevice(const std::string& utf8Name, int rate, int channels,
                                             AudioRenderFn render, std::string* error) {
    if (Headless()) return OpenVirtualAudioDevice(rate, channels, std::move(render), Options().audioOut);
    if (!InitAudioSubsystem()) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    auto dev = std::make_unique<SdlAudioDevice>();
    if (!dev->Open(utf8Name, rate, channels, std::move(render), error)) return nullptr;
    return dev;
}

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

struct VorbisDecoder::Impl {
    OggVorbis_File vf{};
    bool open = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    int channels = 0;
    int rate = 0;

    static size_t ReadCb(void* ptr, size_t sz, size_t n, void* src) {
        auto* self = static_cast<Impl*>(src);
        if (sz == 0) return 0;
        size_t want = sz * n;
        size_t left = self->size - self->pos;
        size_t take = std::min(want, left) / sz * sz;
        std::memcpy(ptr, self->data + self->pos, take);
        self->pos += take;
        return take / sz;
    }
};

VorbisDecoder::VorbisDecoder() : impl_(std::make_unique<Impl>()) {}
VorbisDecoder::~VorbisDecoder() { Close(); }

bool VorbisDecoder::Open(const uint8_t* data, size_t size) {
    Close();
    impl_->data = data;
    impl_->size = size;
    impl_->pos = 0;
    // Not seekable: the whole stream is decoded front to back, which also makes opening cheap.
    ov_callbacks cb{&Impl::ReadCb, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(impl_.get(), &impl_->vf, nullptr, 0, cb) != 0) return false;
    impl_->open = true;
    vorbis_info* vi = ov_info(&impl_->vf, -1);
    if (!vi || vi->channels < 1 || vi->rate < 1) {
        Close();
        return false;
    }
    impl_->channels = vi->channels;
    impl_->rate = int(vi->rate);
    return true;
}

void VorbisDecoder::Close() {
    if (impl_->open) ov_clear(&impl_->vf);
    impl_->open = false;
    impl_->channels = impl_->rate = 0;
}

bool VorbisDecoder::IsOpen() const { return impl_->open; }
int VorbisDecoder::Channels() const { return impl_->channels; }
int VorbisDecoder::Rate() const { return impl_->rate; }

long VorbisDecoder::Read(uint8_t* out, long bytes) {
    if (!impl_->open) return -1;
    long frameBytes = 2L * impl_->channels;
    bytes = bytes / frameBytes * frameBytes;
    long done = 0;
    while (done < bytes) {
        int section = 0;
        long n = ov_read(&impl_->vf, reinterpret_cast<char*>(out + done), int(std::min<long>(bytes - done, 1 << 30)), 0, 2, 1, &section);
        if (n == OV_HOLE) continue;  // a damaged or missing page: go on with the next one
        if (n < 0) return done > 0 ? done : -1;
        if (n == 0) break;
        // A chained stream could change its layout; ours are single streams, so stop rather than mix.
        vorbis_info* vi = ov_info(&impl_->vf, -1);
        if (!vi || vi->channels != impl_->channels) break;
        done += n;
    }
    return done;
}

}  // namespace lumeno::platform
