#include "engine/audio/wave.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "engine/audio/errors.h"
#include "engine/common/engine.h"
#include "engine/resources/archive.h"
#include "engine/resources/file.h"
#include "engine/resources/game_file.h"
#include "platform/audio.h"

using namespace lumeno::audio;

namespace {

bool g_vorbisReady = false;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Decoded sizes are kept below the largest sound buffer the device accepts.
constexpr uint64_t kMaxPcmBytes = 0x0FFFFFFF;


// The length of the data's Ogg stream when it lies there plainly (pages back to back from the first
// byte, all of one serial number, up to the page that ends the stream or the end of the data), or
// zero otherwise. Such a stream is decoded where it lies, and libogg checks each page's checksum as
// it reads; any other layout is first sorted out by FirstOggStream.
size_t PlainOggLength(const uint8_t* d, size_t size) {
    size_t pos = 0;
    uint32_t serial = 0;
    while (pos + 27 <= size) {
        const uint8_t* p = d + pos;
        if (std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) return 0;
        const size_t segs = p[26];
        if (pos + 27 + segs > size) return 0;
        size_t body = 0;
        for (size_t i = 0; i < segs; ++i) body += p[27 + i];
        const size_t len = 27 + segs + body;
        if (pos + len > size) return 0;
        if (pos == 0) serial = Le32(p + 14);
        else if (Le32(p + 14) != serial) return 0;
        pos += len;
        if (p[5] & 0x04) return pos;  // the end of the stream: what follows is not decoded
    }
    return pos == size ? pos : 0;
}

bool StartsWithIdHeader(const uint8_t* o, size_t size) {
    if (size < 28) return false;
    size_t head = 27 + size_t(o[26]);
    return size >= head + 7 && std::memcmp(o + head, "\x01vorbis", 7) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------- WaveFile

bool WaveFile::Open(const char* name) {
    Close();
    if (!name || !*name) return false;
    std::vector<uint8_t> image;
    lumeno::GameFileRead r = lumeno::ReadGameFile(name, lumeno::Engine().wavArc, &image);
    if (r.source == lumeno::GameFileSource::None) return false;
    if (r.outOfMemory) return MultimediaError(r.source == lumeno::GameFileSource::Loose ? 92 : 107, kErrInternal);
    // A short read keeps what was read; the WAVE parser judges it.
    return OpenImage(std::move(image));
}

bool WaveFile::OpenImage(std::vector<uint8_t> image) {
    Close();
    image_ = std::move(image);
    if (image_.empty()) {
        Close();
        return MultimediaError(127, MMIOERR_CANNOTOPEN);
    }
    open_ = true;
    if (!Parse()) {
        Close();
        return false;
    }
    return true;
}

bool WaveFile::Parse() {
    // The first chunk with its form type.
    if (image_.size() < 8 || (std::memcmp(image_.data(), "RIFF", 4) == 0 && image_.size() < 12))
        return MultimediaError(131, MMIOERR_CHUNKNOTFOUND);
    if (std::memcmp(image_.data(), "RIFF", 4) != 0 || std::memcmp(image_.data() + 8, "WAVE", 4) != 0)
        return MultimediaError(138, kErrInternal);
    // Chunks are looked for up to the end of the file rather than the RIFF size: writers that leave
    // out the last pad byte give a RIFF size one byte short.
    formOffset_ = 12;
    pos_ = formOffset_;
    return true;
}

uint64_t WaveFile::ChunkEnd(uint64_t dataOffset, uint32_t size) const {
    uint64_t end = dataOffset + size;
    if (!(size & 1)) return end;
    auto looksLikeChunk = [&](uint64_t off) {
        if (off + 8 > image_.size()) return false;
        for (int i = 0; i < 4; ++i)
            if (image_[off + i] < 0x20 || image_[off + i] > 0x7E) return false;
        return true;
    };
    // An odd-sized chunk is followed by a pad byte, except in files whose writer forgot it.
    if (looksLikeChunk(end) && !looksLikeChunk(end + 1)) return end;
    return end + 1;
}

bool WaveFile::FindChunk(const char id[4], uint32_t* size) {
    while (pos_ + 8 <= image_.size()) {
        const uint8_t* p = image_.data() + pos_;
        uint32_t s = Le32(p + 4);
        if (std::memcmp(p, id, 4) == 0) {
            pos_ += 8;
            *size = s;
            return true;
        }
        pos_ = ChunkEnd(pos_ + 8, s);
    }
    return false;
}

bool WaveFile::ReadFormatChunks() {
    uint32_t size = 0;
    if (!FindChunk("fmt ", &size)) return MultimediaError(162, MMIOERR_CHUNKNOTFOUND);
    const uint64_t fmtData = pos_;
    if (size < 16) return MultimediaError(167, kErrInternal);
    uint32_t head = size < 18 ? 16 : 18;
    if (pos_ + head > image_.size()) return MultimediaError(176, kErrInternal);
    WaveFormatEx f{};
    std::memcpy(&f, image_.data() + pos_, head);
    if (head == 16) f.cbSize = 0;
    try {
        format_.assign(18 + size_t(f.cbSize), 0);
    } catch (const std::bad_alloc&) {
        return MultimediaError(185, kErrInternal);
    }
    std::memcpy(format_.data(), &f, 18);
    // The extra bytes follow the 18-byte head in the file (even when the chunk claims fewer).
    if (f.cbSize) {
        if (pos_ + 18 + f.cbSize > image_.size()) {
            format_.clear();
            return MultimediaError(195, kErrInternal);
        }
        std::memcpy(format_.data() + 18, image_.data() + pos_ + 18, f.cbSize);
    }
    uint64_t end = ChunkEnd(fmtData, size);
    if (end > image_.size() + 1) {
        format_.clear();
        return MultimediaError(201, MMIOERR_CANNOTSEEK);
    }
    pos_ = end;

    sampleCount_ = 0;
    if (FindChunk("fact", &size)) {
        const uint64_t factData = pos_;
        if (size != 4) {
            format_.clear();
            return MultimediaError(211, kErrInternal);
        }
        if (pos_ + 4 > image_.size()) {
            format_.clear();
            return MultimediaError(219, kErrInternal);
        }
        sampleCount_ = Le32(image_.data() + pos_);
        end = ChunkEnd(factData, size);
        if (end > image_.size() + 1) {
            format_.clear();
            sampleCount_ = 0;
            return MultimediaError(224, MMIOERR_CANNOTSEEK);
        }
        pos_ = end;
    }
    formatRead_ = true;
    return true;
}

bool WaveFile::ReadFormat(void* dest, uint32_t bytes) {
    if (!open_) return false;
    if (!formatRead_ && !ReadFormatChunks()) return false;
    uint32_t n = std::min<uint32_t>(bytes, uint32_t(format_.size()));
    std::memcpy(dest, format_.data(), n);
    if (bytes > n) std::memset(static_cast<uint8_t*>(dest) + n, 0, bytes - n);
    return true;
}

bool WaveFile::FindData(uint32_t* size) {
    if (!open_) return false;
    pos_ = formOffset_;
    uint32_t s = 0;
    if (!FindChunk("data", &s)) return MultimediaError(259, MMIOERR_CHUNKNOTFOUND);
    *size = s;
    return true;
}

bool WaveFile::ReadData(void* dest, uint32_t bytes) {
    if (!open_) return false;
    if (pos_ + bytes > image_.size()) {
        uint64_t have = Remaining();
        if (have) std::memcpy(dest, image_.data() + pos_, have);
        pos_ = image_.size();
        return MultimediaError(292, kErrInternal);
    }
    if (bytes) std::memcpy(dest, image_.data() + pos_, bytes);
    pos_ += bytes;
    return true;
}

const uint8_t* WaveFile::ViewData(uint32_t bytes) {
    if (!open_) return nullptr;
    if (pos_ + bytes > image_.size()) {
        pos_ = image_.size();
        MultimediaError(292, kErrInternal);
        return nullptr;
    }
    const uint8_t* p = image_.data() + pos_;
    pos_ += bytes;
    return p;
}

void WaveFile::Close() {
    open_ = false;
    image_.clear();
    image_.shrink_to_fit();
    format_.clear();
    formatRead_ = false;
    sampleCount_ = 0;
    pos_ = formOffset_ = 0;
}

// ----------------------------------------------------------------------------------------------- AudioCodec

AudioCodec::AudioCodec() : decoder_(std::make_unique<lumeno::platform::VorbisDecoder>()) {}
AudioCodec::~AudioCodec() { Close(); }

bool AudioCodec::Open(const char* name) {
    Close();
    try {
        wave_ = std::make_unique<WaveFile>();
    } catch (const std::bad_alloc&) {
        return MultimediaError(99, kErrInternal);
    }
    return wave_->Open(name);
}

bool AudioCodec::OpenImage(std::vector<uint8_t> image) {
    Close();
    wave_ = std::make_unique<WaveFile>();
    return wave_->OpenImage(std::move(image));
}

bool AudioCodec::IsVorbis() const {
    if (sourceFormat_.size() < 18) return false;
    uint16_t tag = uint16_t(sourceFormat_[0] | sourceFormat_[1] << 8);
    return tag == WAVE_FORMAT_VORBIS || tag == WAVE_FORMAT_VORBIS_HDR;
}

bool AudioCodec::GetPcmFormat(void* dest, uint32_t bytes) {
    if (!wave_) return MultimediaError(118, kErrInternal);
    WaveFormatEx f{};
    if (!wave_->ReadFormat(&f, 18)) return false;
    pcmFormat_ = f;
    // Two bytes a sample, as the converter puts out; 8-bit PCM passes through at one byte a sample,
    // so that a streamed 8-bit sound is not followed by as much silence again.
    int bytesPerSample = f.formatTag == WAVE_FORMAT_PCM && f.bitsPerSample == 8 ? 1 : 2;
    int64_t expected = int64_t(wave_->GetSampleCount()) * bytesPerSample * f.channels;
    expectedSize_ = int32_t(std::min<int64_t>(expected, INT32_MAX));
    try {
        sourceFormat_.assign(18 + size_t(f.cbSize), 0);
    } catch (const std::bad_alloc&) {
        return MultimediaError(132, kErrInternal);
    }
    if (!wave_->ReadFormat(sourceFormat_.data(), uint32_t(sourceFormat_.size()))) return false;

    // What a converter for the source would suggest as its PCM output.
    bool ok = false;
    if (f.formatTag == WAVE_FORMAT_PCM) {
        ok = (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.channels >= 1 && f.samplesPerSec >= 1;
    } else if (f.formatTag == WAVE_FORMAT_VORBIS || f.formatTag == WAVE_FORMAT_VORBIS_HDR) {
        ok = VorbisCodec::Ready() && f.channels >= 1 && f.samplesPerSec >= 1;
        pcmFormat_.bitsPerSample = 16;
    }
    if (!ok) return MultimediaError(140, ACMERR_NOTPOSSIBLE);
    pcmFormat_.formatTag = WAVE_FORMAT_PCM;
    pcmFormat_.blockAlign = uint16_t(pcmFormat_.channels * pcmFormat_.bitsPerSample / 8);
    pcmFormat_.avgBytesPerSec = pcmFormat_.samplesPerSec * pcmFormat_.blockAlign;
    pcmFormat_.cbSize = 0;
    std::memcpy(dest, &pcmFormat_, std::min<uint32_t>(bytes, 18));
    return true;
}

bool AudioCodec::BuildOgg() {
    ogg_.clear();
    oggData_ = nullptr;
    oggSize_ = 0;
    if (size_t n = PlainOggLength(source_, sourceSize_); n && StartsWithIdHeader(source_, n)) {
        oggData_ = source_;
        oggSize_ = n;
        return true;
    }
    auto use = [&](std::vector<uint8_t> stream) {
        ogg_ = std::move(stream);
        oggData_ = ogg_.data();
        oggSize_ = ogg_.size();
        return StartsWithIdHeader(oggData_, oggSize_);
    };
    if (use(lumeno::platform::FirstOggStream(source_, sourceSize_))) return true;
    // Header pages kept in the fmt extension, the audio pages in the data chunk.
    if (sourceFormat_.size() > 18) {
        const uint8_t* ext = sourceFormat_.data() + 18;
        size_t extSize = sourceFormat_.size() - 18;
        for (size_t i = 0; i + 4 <= extSize; ++i) {
            if (std::memcmp(ext + i, "OggS", 4) != 0) continue;
            std::vector<uint8_t> joined(ext + i, ext + extSize);
            joined.insert(joined.end(), source_, source_ + sourceSize_);
            return use(lumeno::platform::FirstOggStream(joined.data(), joined.size()));
        }
    }
    return false;
}

bool AudioCodec::OpenDecoder(int number) {
    if (!decoder_->Open(oggData_, oggSize_)) return MultimediaError(number, ACMERR_NOTPOSSIBLE);
    // The stream must be what the fmt chunk promised: that is the format the buffer was made for.
    if (decoder_->Channels() != pcmFormat_.channels || uint32_t(decoder_->Rate()) != pcmFormat_.samplesPerSec) {
        decoder_->Close();
        return MultimediaError(number, ACMERR_NOTPOSSIBLE);
    }
    return true;
}

long AudioCodec::Decode(uint8_t* out, long bytes) { return decoder_->Read(out, bytes); }

uint64_t AudioCodec::DecodableSize() {
    const uint32_t block = std::max<uint32_t>(pcmFormat_.blockAlign, 1);
    if (!IsVorbis()) return sourceSize_ / block * block;
    if (!oggData_ && !BuildOgg()) return 0;
    // the stream the decoder reads: the data chunk itself, or the pages gathered into ogg_
    const uint8_t* ogg = oggData_;
    const size_t size = oggSize_;
    uint64_t last = 0, packets = 0;
    for (size_t p = 0; p + 27 <= size && std::memcmp(ogg + p, "OggS", 4) == 0;) {
        const size_t segments = ogg[p + 26];
        if (p + 27 + segments > size) break;
        size_t body = 0;
        for (size_t k = 0; k < segments; ++k) {
            body += ogg[p + 27 + k];
            packets += ogg[p + 27 + k] < 255;  // a lacing value below 255 ends a packet
        }
        uint64_t granule = 0;
        for (int k = 7; k >= 0; --k) granule = granule << 8 | ogg[p + 6 + k];
        if (granule != ~uint64_t(0)) last = std::max(last, granule);  // all ones: no packet ends here
        p += 27 + segments + body;
    }
    // No packet gives more than half the largest block (8192) in samples, whatever the granule
    // positions claim.
    last = std::min(last, packets * 4096);
    const uint64_t frameBytes = uint64_t(std::max<uint16_t>(pcmFormat_.channels, 1)) * 2;
    return last * frameBytes;
}

bool AudioCodec::LoadSource() {
    if (!ReadSource()) return false;
    // Plain PCM passes through unchanged, so without a sample count its length is the data's.
    if (expectedSize_ == 0 && !IsVorbis()) {
        const uint32_t block = std::max<uint32_t>(pcmFormat_.blockAlign, 1);
        expectedSize_ = int32_t(std::min<uint64_t>(sourceSize_ / block * block, INT32_MAX));
    }
    // The stream's buffer holds what the data decodes to, however long the header says the sound
    // is; chunks are copied up to that length and no further.
    if (expectedSize_ > 0) expectedSize_ = int32_t(std::min<uint64_t>(uint64_t(expectedSize_), DecodableSize()));
    return true;
}

void AudioCodec::ForgetSource() {
    source_ = nullptr;
    sourceSize_ = 0;
    sourceLoaded_ = false;
    // the stream found in the data is gone with it
    ogg_.clear();
    ogg_.shrink_to_fit();
    oggData_ = nullptr;
    oggSize_ = 0;
}

bool AudioCodec::ReadSource() {
    if (!wave_) return MultimediaError(165, kErrInternal);
    ForgetSource();
    uint32_t size = 0;
    if (!wave_->FindData(&size)) return false;
    // The file image is already in memory: the data is read where it lies.
    const uint8_t* data = wave_->ViewData(size);
    if (!data) return false;
    source_ = data;
    sourceSize_ = size;
    sourceLoaded_ = true;
    return true;
}

bool AudioCodec::ConvertAll(uint32_t* pcmSize) {
    *pcmSize = 0;
    if (!wave_) return MultimediaError(165, kErrInternal);
    if (!sourceLoaded_ && !ReadSource()) return false;
    if (sourceFormat_.size() < 18) return MultimediaError(180, ACMERR_NOTPOSSIBLE);

    if (IsVorbis()) {
        if (!BuildOgg()) return MultimediaError(180, ACMERR_NOTPOSSIBLE);
        if (!OpenDecoder(180)) return false;
        uint64_t limit = expectedSize_ > 0 ? uint64_t(expectedSize_) : kMaxPcmBytes;
        uint64_t used = 0;
        try {
            // The buffer is made once for what the pages say the stream decodes to, so that a damaged
            // sample count does not allocate for itself; it grows only for a stream that decodes to
            // more than its pages say. Its bytes are left as they are: the decoder writes them.
            output_.clear();
            output_.resize(std::min(limit, std::max<uint64_t>(DecodableSize(), 4096)));
            for (;;) {
                if (used == output_.size()) {
                    if (used >= limit) break;
                    // Full at the size the pages gave, which is all a sound ever decodes to unless
                    // its pages are damaged: the buffer grows only when the decoder really has more.
                    uint8_t more[16384];
                    long m = Decode(more, long(std::min<uint64_t>(sizeof more, limit - used)));
                    if (m <= 0) break;
                    output_.resize(std::min<uint64_t>(std::max<uint64_t>(output_.size() * 2, used + uint64_t(m)), limit));
                    std::memcpy(output_.data() + used, more, size_t(m));
                    used += uint64_t(m);
                    continue;
                }
                long n = Decode(output_.data() + used, long(output_.size() - used));
                if (n < 0) {
                    if (used == 0) {
                        decoder_->Close();
                        return MultimediaError(206, ACMERR_NOTPOSSIBLE);
                    }
                    break;
                }
                if (n == 0) break;
                used += uint64_t(n);
            }
        } catch (const std::bad_alloc&) {
            decoder_->Close();
            return MultimediaError(191, kErrInternal);
        }
        decoder_->Close();
        outputUsed_ = uint32_t(used);
    } else {
        uint32_t block = std::max<uint32_t>(pcmFormat_.blockAlign, 1);
        uint32_t n = uint32_t(sourceSize_) / block * block;
        try {
            output_.assign(source_, source_ + n);
        } catch (const std::bad_alloc&) {
            return MultimediaError(191, kErrInternal);
        }
        outputUsed_ = n;
    }
    converted_ = true;
    *pcmSize = outputUsed_;
    // the source lies in the wave's image
    ForgetSource();
    wave_.reset();
    return true;
}

bool AudioCodec::CopyOut(void* dest, uint32_t bytes) {
    if (!converted_) return false;
    uint32_t n = std::min(bytes, outputUsed_);
    if (n) std::memcpy(dest, output_.data(), n);
    Close();
    return true;
}

bool AudioCodec::TakeOutput(ByteBuffer* out) {
    if (!converted_) return false;
    output_.resize(outputUsed_);  // never more than was made: nothing is moved
    *out = std::move(output_);
    Close();
    return true;
}

bool AudioCodec::PrepareChunks(uint32_t outputChunk) {
    if (sourceFormat_.size() < 18 || !sourceLoaded_) return MultimediaError(318, ACMERR_NOTPOSSIBLE);
    if (IsVorbis()) {
        if (!BuildOgg()) return MultimediaError(318, ACMERR_NOTPOSSIBLE);
        if (!OpenDecoder(318)) return false;
        decoder_->Close();
        chunkIn_ = outputChunk;
    } else {
        uint32_t block = std::max<uint32_t>(pcmFormat_.blockAlign, 1);
        chunkIn_ = outputChunk / block * block;
    }
    if (chunkIn_ == 0) return MultimediaError(323, ACMERR_NOTPOSSIBLE);
    chunkOut_ = outputChunk;
    sourceOffset_ = 0;
    // Vorbis chunks that do not fit before the expected end are decoded here first; plain PCM needs
    // no chunk of its own.
    try {
        output_.clear();
        if (IsVorbis()) output_.resize(chunkOut_);
    } catch (const std::bad_alloc&) {
        return MultimediaError(360, kErrInternal);
    }
    return true;
}

bool AudioCodec::StartStream() {
    if (chunkOut_ == 0) return MultimediaError(394, ACMERR_NOTPOSSIBLE);
    CloseStream();
    if (IsVorbis() && !OpenDecoder(394)) return false;
    streaming_ = true;
    return true;
}

bool AudioCodec::ConvertChunk(uint8_t* dest, int32_t destOffset, uint32_t* produced) {
    *produced = 0;
    if (!streaming_) return MultimediaError(444, ACMERR_UNPREPARED);
    uint32_t used = 0;
    if (IsVorbis()) {
        // A chunk that fits before the expected end is decoded straight into the destination.
        const bool direct = dest && destOffset >= 0 && int64_t(destOffset) + chunkOut_ <= expectedSize_;
        long n = Decode(direct ? dest + destOffset : output_.data(), long(chunkOut_));
        if (n < 0) return MultimediaError(444, ACMERR_NOTPOSSIBLE);
        used = uint32_t(n);
        if (direct) {
            *produced = used;
            return true;
        }
    } else {
        uint64_t left = sourceSize_ > sourceOffset_ ? sourceSize_ - sourceOffset_ : 0;
        used = uint32_t(std::min<uint64_t>(left, chunkIn_));
        // Plain PCM is its own output: it goes from the source straight to the destination.
        if (dest && destOffset >= 0 && destOffset < expectedSize_) {
            uint32_t n = std::min<uint32_t>(used, uint32_t(expectedSize_ - destOffset));
            if (n) std::memcpy(dest + destOffset, source_ + sourceOffset_, n);
        }
        sourceOffset_ += used;
        *produced = used;
        return true;
    }
    if (dest && destOffset >= 0 && destOffset < expectedSize_) {
        uint32_t n = std::min<uint32_t>(used, uint32_t(expectedSize_ - destOffset));
        if (n) std::memcpy(dest + destOffset, output_.data(), n);
    }
    *produced = used;
    return true;
}

bool AudioCodec::CloseStream() {
    decoder_->Close();
    sourceOffset_ = 0;
    streaming_ = false;
    return true;
}

void AudioCodec::Close() {
    wave_.reset();
    CloseStream();
    sourceFormat_.clear();
    ForgetSource();
    output_.clear();
    output_.shrink_to_fit();
    converted_ = false;
    outputUsed_ = 0;
    expectedSize_ = 0;
    chunkIn_ = chunkOut_ = 0;
}

// --------------------------------------------------------------------------------------------- VorbisCodec

bool VorbisCodec::Load(const char* driverFile) {
    // The codec is the system's Vorbis library rather than a driver file beside the program; loading
    // it means loading that library and making it available to AudioCodec.
    g_vorbisReady = lumeno::platform::LoadVorbisCodec();
    return g_vorbisReady;
}

void VorbisCodec::Unload() { g_vorbisReady = false; }

bool VorbisCodec::Ready() { return g_vorbisReady; }
