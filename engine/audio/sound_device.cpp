/*
 * Lists the output devices, opens one with a Mixer whose Render is the device callback, and builds
 * SoundBuffer on mixer voices. Each successful SoundDevice::Create takes a new generation number.
 * A buffer records it with its voice and acts through Live only while the engine's device still
 * has that number, so a voice index from a released device never reaches a new mixer. Static loads
 * decode a whole sound; streaming loads size the buffer for the whole sound, decode one chunk, and
 * Tick decodes each next chunk and publishes it through SetAvailable. Tick also runs fades.
 */
#include "engine/audio/sound_device.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "engine/audio/errors.h"
#include "engine/audio/wave.h"
#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "platform/audio.h"
#include "platform/encoding.h"

using namespace lumeno::audio;

namespace {

// Filled by EnumerateDevices from index 0 up; the first unused entry ends the list.
SoundDevice::DeviceEntry g_devices[SoundDevice::kMaxDevices];
// Keeps the names alive, since the table's guid fields point into these strings.
std::string g_deviceNames[SoundDevice::kMaxDevices];

// The largest and smallest buffers the device accepts.
constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;
constexpr uint32_t kMinBufferSize = 4;

// Only A-Z is folded, so other bytes must match exactly; equal only when both strings end at the
// same place.
bool AsciiEqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
        if (!x) return true;
    }
}

}  // namespace

// ------------------------------------------------------------------------------------------------ SoundDevice

uint64_t g_nextGeneration = 1;

SoundDevice::SoundDevice() = default;
SoundDevice::~SoundDevice() { Release(); }

bool SoundDevice::EnumerateDevices() {
    for (auto& d : g_devices) d = DeviceEntry{};
    int n = 0;
    auto add = [&](const char* guid, const std::string& cp932) {
        if (n >= kMaxDevices) return;
        DeviceEntry& e = g_devices[n];
        e.guid = guid;
        // Descriptions are cut to kDescriptionSize - 1 bytes and always NUL-terminated.
        size_t len = std::min(cp932.size(), size_t(kDescriptionSize - 1));
        std::memcpy(e.description, cp932.data(), len);
        e.description[len] = 0;
        e.used = true;
        ++n;
    };
    // Entry 0 is the default device: no guid and a fixed description.
    add(nullptr, lumeno::platform::Sj("プライマリ サウンド ドライバ"));
    for (const std::string& name : lumeno::platform::AudioDeviceNames()) {
        if (n >= kMaxDevices) break;
        g_deviceNames[n] = name;
        add(g_deviceNames[n].c_str(), lumeno::platform::ToCp932(name));
    }
    return true;
}

const SoundDevice::DeviceEntry* SoundDevice::Device(int index) {
    if (index < 0 || index >= kMaxDevices || !g_devices[index].used) return nullptr;
    return &g_devices[index];
}

bool SoundDevice::Create(void* window, int cooperativeLevel, int channels, int sampleRate, int bits) {
    Release();
    window_ = window;
    std::string deviceName;  // "" = the default device
    const std::string& wanted = lumeno::Settings().System.Sound;
    // The first entry whose description equals the configured name wins; the default entry or no
    // match leaves the name empty.
    for (int i = 0; i < kMaxDevices && g_devices[i].used; ++i) {
        if (wanted == g_devices[i].description) {
            if (g_devices[i].guid) deviceName = g_devices[i].guid;
            break;
        }
    }
    // The mixer must exist before the device, because the render callback holds its raw pointer.
    mixer_ = std::make_unique<Mixer>(sampleRate);
    Mixer* mixer = mixer_.get();
    std::string why;
    device_ = lumeno::platform::OpenAudioDevice(
        deviceName, sampleRate > 0 ? sampleRate : 48000, 2, [mixer](int16_t* out, int frames) { mixer->Render(out, frames); },
        &why);
    if (!device_) {
        Release();
        return SoundError(394, DSERR_NODRIVER);
    }
    // The mixer produces 16-bit stereo.
    if (channels != 2 || bits != 16 || sampleRate < 8000 || sampleRate > 192000) {
        Release();
        return SoundError(419, DSERR_BADFORMAT);
    }
    savedVolume_ = mixer_->GetMasterVolume();
    // Generations start at 1, so 0 in a buffer means it has no voice.
    generation_ = g_nextGeneration++;
    return true;
}

void SoundDevice::Release() {
    if (mixer_) mixer_->SetMasterVolume(savedVolume_);
    device_.reset();  // no render runs after this
    mixer_.reset();
    savedVolume_ = 0;
    generation_ = 0;
}

void SoundDevice::SetMasterVolume(int level) {
    if (!IsReady()) return;
    mixer_->SetMasterVolume(LevelToAttenuation(level));
}

int SoundDevice::GetMasterVolume() {
    if (!IsReady()) return 0;
    int v = mixer_->GetMasterVolume();
    // VolumeTable falls from 0 to -10000, so the first entry at or below v gives the level: -602
    // first matches at index 128, level 127.
    for (int i = 0; i < 256; ++i)
        if (v >= VolumeTable[i]) return 255 - i;
    return 0;
}

// ----------------------------------------------------------------------------------------------- SoundBuffer

SoundBuffer::SoundBuffer() = default;
SoundBuffer::~SoundBuffer() { Release(); }

SoundDevice* SoundBuffer::Device() {
    SoundDevice* ds = lumeno::Engine().soundDevice;
    return ds && ds->IsReady() ? ds : nullptr;
}

SoundDevice* SoundBuffer::Live() const {
    SoundDevice* ds = Device();
    // A buffer from a released or recreated device gets null here and leaves its voice index
    // alone.
    return ds && generation_ != 0 && ds->Generation() == generation_ ? ds : nullptr;
}

// An empty stored name never matches, so such a buffer reloads every time.
bool SoundBuffer::SameName(const char* name) const { return name && name_[0] && AsciiEqualNoCase(name, name_); }

void SoundBuffer::StoreName(const char* name) {
    size_t len = std::strlen(name);
    if (len >= size_t(kNameSize)) {
        name_[0] = 0;  // too long to keep: it reloads every time
        return;
    }
    std::memcpy(name_, name, len + 1);
}

bool SoundBuffer::FailRelease(int number, uint32_t code) {
    SoundError(number, code);
    Release();
    return false;
}

void SoundBuffer::Release() {
    if (voice_ >= 0) {
        // If the device was released or replaced, the voice went with its mixer, and only the
        // index is dropped.
        if (SoundDevice* ds = Live()) ds->GetMixer()->DestroyVoice(voice_);
        voice_ = -1;
        generation_ = 0;
    }
    data_.clear();
    // Frees the memory; clear alone would keep a large sound's capacity.
    data_.shrink_to_fit();
    size_ = 0;
    if (decoder_) {
        decoder_->CloseStream();
        decoder_.reset();
    }
    name_[0] = 0;
    decoded_ = total_ = 0;
    volume_ = 0;
    // -1 marks that no fade is running.
    fadeLevel_ = -1;
    fadeStep_ = 0;
    loop_ = false;
}

bool SoundBuffer::CreateBuffer(const PcmFormat& format, uint32_t size, int number, ByteBuffer* pcm) {
    SoundDevice* ds = Device();
    if (!ds) return FailRelease(number, DSERR_UNINITIALIZED);
    if (format.channels < 1 || format.channels > 2 || (format.bits != 8 && format.bits != 16) || format.rate < 100 ||
        format.rate > 200000)
        return FailRelease(number, DSERR_BADFORMAT);
    if (size < kMinBufferSize || size > kMaxBufferBytes) return FailRelease(number, DSERR_INVALIDPARAM);
    try {
        if (pcm) data_ = std::move(*pcm);
        // From CreateVoice on, the mixer reads data_.data(), so data_ must not be resized or
        // reallocated until the voice is destroyed.
        data_.resize(size);  // a new buffer's bytes are written before they are played
    } catch (const std::bad_alloc&) {
        // A failed allocation is reported as out of memory and releases the buffer.
        return FailRelease(number, DSERR_OUTOFMEMORY);
    }
    size_ = size;
    format_ = format;
    // No bytes are available yet; callers publish them with SetAvailable.
    voice_ = ds->GetMixer()->CreateVoice(format, data_.data(), size, 0);
    if (voice_ < 0) return FailRelease(number, DSERR_ALLOCATED);
    generation_ = ds->Generation();
    return true;
}

bool SoundBuffer::LoadStatic(const char* name) {
    // A sound already loaded under this name is kept as it is, playing or not.
    if (SameName(name)) return true;
    if (!Device() || !name) return false;
    Release();
    AudioCodec acm;
    if (!acm.Open(name)) return false;
    WaveFormatEx pcm{};
    if (!acm.GetPcmFormat(&pcm, sizeof pcm)) return false;
    if (pcm.formatTag != WAVE_FORMAT_PCM) return FailRelease(217, kErrInternal);
    uint32_t size = 0;
    if (!acm.ConvertAll(&size)) return false;
    // The buffer is what the sound was decoded into.
    ByteBuffer decoded;
    if (!acm.TakeOutput(&decoded)) return false;
    // Very short sounds get a buffer of a tenth of a second or more, silent behind the sound.
    uint32_t bufferSize = size < kSmallSoundBytes ? kMinBufferBytes : size;
    if (!CreateBuffer({pcm.channels, int(pcm.samplesPerSec), pcm.bitsPerSample}, bufferSize, 131, &decoded))
        return false;
    // Zeroes the tail past the sound so the padding plays as silence.
    if (bufferSize > size) std::memset(data_.data() + size, 0, bufferSize - size);
    // Live is non-null here, since CreateBuffer has just recorded the current generation.
    Live()->GetMixer()->SetAvailable(voice_, bufferSize);
    // decoded_ and total_ both 0 make Tick skip decoding for this buffer.
    decoded_ = total_ = 0;
    StoreName(name);
    return true;
}

bool SoundBuffer::LoadStream(const char* name) {
    // With this setting every stream is decoded whole as a static sound.
    if (lumeno::Settings().Bgm.AllBgm) return LoadStatic(name);
    if (SameName(name)) return true;
    if (!Device() || !name) return false;
    fadeStep_ = 0;
    Release();
    decoder_ = std::make_unique<AudioCodec>();
    auto fail = [&]() {
        Release();
        return false;
    };
    if (!decoder_->Open(name)) return fail();
    WaveFormatEx pcm{};
    if (!decoder_->GetPcmFormat(&pcm, sizeof pcm)) return fail();
    if (pcm.formatTag != WAVE_FORMAT_PCM) return FailRelease(520, kErrInternal);
    if (!decoder_->LoadSource()) return fail();
    // Known once the data is read: plain PCM without a sample count streams its whole data chunk.
    int32_t expected = decoder_->ExpectedSize();
    // The buffer holds what the data decodes to, however long the header says the sound is.
    if (uint64_t can = decoder_->DecodableSize(); expected > 0 && can < uint64_t(expected)) expected = int32_t(can);
    // Zero bytes to play is an error.
    if (expected == 0) return FailRelease(528, kErrInternal);
    total_ = expected;
    // No decoded bytes are passed in: chunks fill the buffer in place.
    if (!CreateBuffer({pcm.channels, int(pcm.samplesPerSec), pcm.bitsPerSample}, uint32_t(total_), 558)) return false;
    if (!decoder_->PrepareChunks(kStreamChunkBytes) || !decoder_->StartStream()) return fail();
    uint32_t produced = 0;
    if (!decoder_->ConvertChunk(data_.data(), 0, &produced)) return fail();
    if (produced == 0) return FailRelease(582, kErrInternal);
    decoded_ = int32_t(produced);
    // Only the first chunk is playable until Tick publishes more.
    Live()->GetMixer()->SetAvailable(voice_, uint32_t(std::min(decoded_, total_)));
    StoreName(name);
    return true;
}

bool SoundBuffer::Play(bool loop) {
    SoundDevice* ds = Live();
    if (!ds || !IsLoaded()) return false;
    // A voice already playing keeps its loop flag and position.
    if (ds->GetMixer()->IsPlaying(voice_)) return true;
    loop_ = loop;
    ds->GetMixer()->Play(voice_, loop);
    return true;
}

bool SoundBuffer::Stop() {
    SoundDevice* ds = Live();
    if (!ds || !IsLoaded()) return false;
    ds->GetMixer()->Stop(voice_);
    // Stop also rewinds, so the next Play starts from the beginning.
    ds->GetMixer()->SetPosition(voice_, 0);
    return true;
}

void SoundBuffer::SetPlayPosition(uint32_t byteOffset) {
    SoundDevice* ds = Live();
    // Ignored while playing, so a position is set only on a stopped voice.
    if (!ds || !IsLoaded() || ds->GetMixer()->IsPlaying(voice_)) return;
    ds->GetMixer()->SetPosition(voice_, byteOffset);
}

bool SoundBuffer::IsPlaying() {
    SoundDevice* ds = Live();
    return ds && IsLoaded() && ds->GetMixer()->IsPlaying(voice_);
}

bool SoundBuffer::SetVolume(int level, bool remember) {
    SoundDevice* ds = Live();
    if (!ds || !IsLoaded()) return false;
    level = std::clamp(level, 0, 255);
    // volume_ is the fade-in target and the base of RaiseVolume; fade steps pass false so they
    // don't move it.
    if (remember) volume_ = level;
    ds->GetMixer()->SetVolume(voice_, LevelToAttenuation(level));
    return true;
}

void SoundBuffer::RaiseVolume(int target, int percent) {
    if (!IsLoaded()) return;
    // Steps are target * percent / 100, at least 1, capped at target: volume 100, target 200 and
    // 10 percent give 120. A volume above the target drops straight to it.
    int next = std::min(volume_ + std::max(target * percent / 100, 1), target);
    if (target != volume_) SetVolume(next, true);
}

bool SoundBuffer::SetPan(int hundredthsDb) {
    SoundDevice* ds = Live();
    if (!ds || !IsLoaded()) return false;
    ds->GetMixer()->SetPan(voice_, hundredthsDb);
    return true;
}

void SoundBuffer::SetFade(int target, int current, int step) {
    volume_ = target;
    fadeLevel_ = current;
    fadeStep_ = step;
}

void SoundBuffer::StartFade(int current, int step) {
    fadeLevel_ = current;
    fadeStep_ = step;
    // A fading sound is not reused by the next load of the same name.
    name_[0] = 0;  // the next load reloads
}

bool SoundBuffer::Tick(bool decode) {
    if (!IsLoaded()) return false;
    if (fadeLevel_ != -1) {
        fadeLevel_ += fadeStep_;
        // A rising fade stops at volume_; a falling one stops at 0.
        if (fadeStep_ > 0 && fadeLevel_ >= volume_) fadeLevel_ = volume_;
        if (fadeStep_ < 0 && fadeLevel_ < 0) fadeLevel_ = 0;
        SetVolume(fadeLevel_, false);
        if (fadeStep_ > 0 && fadeLevel_ == volume_) {
            fadeLevel_ = -1;
            fadeStep_ = 0;
        }
        // Whenever the level lands on 0 the whole buffer is released: from 200 with step -50 that
        // happens on the fourth tick.
        if (fadeLevel_ == 0) {
            Release();
            return true;
        }
    }
    if (!decode) return true;
    // Once the whole sound is decoded, the decoder is closed and no longer needed.
    if (decoded_ >= total_) {
        if (decoder_) {
            decoder_->CloseStream();
            decoder_.reset();
        }
        return true;
    }
    if (!decoder_) return true;
    uint32_t produced = 0;
    // A failed chunk counts as the end of the stream.
    if (!decoder_->ConvertChunk(data_.data(), decoded_, &produced)) produced = 0;
    if (produced == 0) {
        // The stream ended before the length it promised: the rest of the buffer plays as silence.
        std::memset(data_.data() + decoded_, 0, size_t(total_ - decoded_));
        decoded_ = total_;
    }
    // After the silence fill, produced is 0, so decoded_ stays at total_; otherwise it grows by
    // the chunk, capped at INT32_MAX.
    decoded_ = int32_t(std::min<int64_t>(int64_t(decoded_) + produced, INT32_MAX));
    // Publishes the decoded bytes, never more than the buffer holds.
    Live()->GetMixer()->SetAvailable(voice_, uint32_t(std::min(decoded_, total_)));
    return true;
}
