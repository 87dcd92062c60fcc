// The SDL output device, and the Vorbis decoder. The decoder library is loaded at run time by
// LoadVorbisCodec, the way the engine always loaded its codec: a program that never decodes Vorbis
// does not need it, and a missing library is a reported start-up condition rather than a failure to
// start at all.
#include "platform/audio.h"

#include <SDL.h>
#include <dlfcn.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/host.h"
#include "platform/sdl/sdl_internal.h"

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
    RenderStats Stats() const override {
        RenderStats r;
        r.calls = calls_.load(std::memory_order_relaxed);
        r.worst = worstNs_.load(std::memory_order_relaxed) / 1000.0;
        r.mean = r.calls ? totalNs_.load(std::memory_order_relaxed) / 1000.0 / double(r.calls) : 0;
        return r;
    }

private:
    static void SDLCALL Callback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<SdlAudioDevice*>(user);
        auto t0 = std::chrono::steady_clock::now();
        int frames = len / int(sizeof(int16_t) * self->channels_);
        self->render_(reinterpret_cast<int16_t*>(stream), frames);
        int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
        if (ns > self->worstNs_.load(std::memory_order_relaxed)) self->worstNs_.store(ns, std::memory_order_relaxed);
        self->totalNs_.fetch_add(ns, std::memory_order_relaxed);
        self->calls_.fetch_add(1, std::memory_order_relaxed);
    }

    SDL_AudioDeviceID id_ = 0;
    int rate_ = 0;
    int channels_ = 0;
    AudioRenderFn render_;
    std::atomic<int64_t> worstNs_{0};
    std::atomic<int64_t> totalNs_{0};
    std::atomic<uint64_t> calls_{0};
};

bool InitAudioSubsystem() {
    if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// The four entry points of libvorbisfile the decoder uses.
struct VorbisFileApi {
    int (*openCallbacks)(void*, OggVorbis_File*, const char*, long, ov_callbacks) = nullptr;
    vorbis_info* (*info)(OggVorbis_File*, int) = nullptr;
    long (*read)(OggVorbis_File*, char*, int, int, int, int, int*) = nullptr;
    int (*clear)(OggVorbis_File*) = nullptr;
    bool loaded = false;
};
VorbisFileApi g_ov;

}  // namespace

bool LoadVorbisCodec(std::string* error) {
    if (g_ov.loaded) return true;
    void* lib = dlopen("libvorbisfile.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        if (error) *error = dlerror();
        return false;
    }
    VorbisFileApi api;
    api.openCallbacks = reinterpret_cast<decltype(api.openCallbacks)>(dlsym(lib, "ov_open_callbacks"));
    api.info = reinterpret_cast<decltype(api.info)>(dlsym(lib, "ov_info"));
    api.read = reinterpret_cast<decltype(api.read)>(dlsym(lib, "ov_read"));
    api.clear = reinterpret_cast<decltype(api.clear)>(dlsym(lib, "ov_clear"));
    if (!api.openCallbacks || !api.info || !api.read || !api.clear) {
        if (error) *error = "libvorbisfile lacks an entry point";
        dlclose(lib);
        return false;
    }
    api.loaded = true;
    g_ov = api;  // the library stays loaded for the rest of the run
    return true;
}

std::vector<std::string> SdlAudioDeviceNames() {
    std::vector<std::string> names;
    if (!InitAudioSubsystem()) return names;
    int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i) {
        const char* s = SDL_GetAudioDeviceName(i, 0);
        if (s) names.emplace_back(s);
    }
    return names;
}

std::unique_ptr<AudioDevice> SdlOpenAudioDevice(const std::string& utf8Name, int rate, int channels,
                                                AudioRenderFn render, std::string* error) {
    if (!InitAudioSubsystem()) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    auto dev = std::make_unique<SdlAudioDevice>();
    if (!dev->Open(utf8Name, rate, channels, std::move(render), error)) return nullptr;
    return dev;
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
    if (!g_ov.loaded) return false;
    // Not seekable: the whole stream is decoded front to back, which also makes opening cheap.
    ov_callbacks cb{&Impl::ReadCb, nullptr, nullptr, nullptr};
    if (g_ov.openCallbacks(impl_.get(), &impl_->vf, nullptr, 0, cb) != 0) return false;
    impl_->open = true;
    vorbis_info* vi = g_ov.info(&impl_->vf, -1);
    if (!vi || vi->channels < 1 || vi->rate < 1) {
        Close();
        return false;
    }
    impl_->channels = vi->channels;
    impl_->rate = int(vi->rate);
    return true;
}

void VorbisDecoder::Close() {
    if (impl_->open) g_ov.clear(&impl_->vf);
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
        long n = g_ov.read(&impl_->vf, reinterpret_cast<char*>(out + done), int(std::min<long>(bytes - done, 1 << 30)), 0, 2, 1, &section);
        if (n == OV_HOLE) continue;  // a damaged or missing page: go on with the next one
        if (n < 0) return done > 0 ? done : -1;
        if (n == 0) break;
        // A chained stream could change its layout; ours are single streams, so stop rather than mix.
        vorbis_info* vi = g_ov.info(&impl_->vf, -1);
        if (!vi || vi->channels != impl_->channels) break;
        done += n;
    }
    return done;
}

}  // namespace lumeno::platform
