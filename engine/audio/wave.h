#pragma once
// Sound files: WaveFile reads a RIFF WAVE image (from a loose file or the sound archive) in memory,
// AudioCodec turns its data into 16-bit PCM all at once or chunk by chunk, VorbisCodec readies the decoder for
// Vorbis-compressed data (format tag 0x6751: the "data" chunk holds an Ogg Vorbis stream).
//
// Failures show the "MMSystem Error" box with the step's number and make the call return false.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/audio/buffers.h"

namespace lumeno::platform {
class VorbisDecoder;
}

namespace lumeno::audio {

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_VORBIS = 0x6751;      // the Ogg stream is the data chunk
constexpr uint16_t WAVE_FORMAT_VORBIS_HDR = 0x6750;  // the Ogg header pages sit in the fmt extension

#pragma pack(push, 1)
struct WaveFormatEx {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t cbSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatEx) == 18);


}  // namespace lumeno::audio

// The classes keep the engine's names in the global namespace, like the engine table declares them.
class WaveFile {
public:
    WaveFile() = default;
    ~WaveFile() { Close(); }
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    // A loose file first ("wav\\name.wav" relative to the game folder), else the sound archive (its
    // second archive first). Not found anywhere: false without a message.
    bool Open(const char* name);
    // The same on a file image already in memory (tools and fuzzing).
    bool OpenImage(std::vector<uint8_t> image);
    // Copies the first `bytes` bytes of the stored format (reading "fmt " and "fact" on first use).
    bool ReadFormat(void* dest, uint32_t bytes);
    // Finds the "data" chunk from the start of the form and positions the reader at its start.
    bool FindData(uint32_t* size);
    bool ReadData(void* dest, uint32_t bytes);
    // The next `bytes` bytes where they lie in the image, without copying them, and the reader moves
    // behind them; valid until the wave is closed. Null (error 292) when the image holds fewer.
    const uint8_t* ViewData(uint32_t bytes);
    void Close();
    uint32_t GetSampleCount() const { return sampleCount_; }
    // Bytes the image holds from the reading position on.
    uint64_t Remaining() const { return pos_ < image_.size() ? image_.size() - pos_ : 0; }

private:
    bool Parse();
    bool ReadFormatChunks();
    // Looks for a chunk from `pos_` to the end of the image; on success pos_ is at its data.
    bool FindChunk(const char id[4], uint32_t* size);
    // Offset behind a chunk, tolerating odd sizes written without the pad byte.
    uint64_t ChunkEnd(uint64_t dataOffset, uint32_t size) const;

    bool open_ = false;
    std::vector<uint8_t> image_;
    uint64_t pos_ = 0;
    uint64_t formOffset_ = 0;  // first byte behind "WAVE"
    std::vector<uint8_t> format_;
    bool formatRead_ = false;
    uint32_t sampleCount_ = 0;
};

class AudioCodec {
public:
    AudioCodec();
    ~AudioCodec();
    AudioCodec(const AudioCodec&) = delete;
    AudioCodec& operator=(const AudioCodec&) = delete;

    bool Open(const char* name);
    // Opens a file image already in memory (tools and fuzzing).
    bool OpenImage(std::vector<uint8_t> image);
    // The PCM output format (18 bytes): same rate and channels, 16 bits for Vorbis data.
    bool GetPcmFormat(void* dest, uint32_t bytes);
    bool ConvertAll(uint32_t* pcmSize);
    bool CopyOut(void* dest, uint32_t bytes);
    // Like CopyOut, but hands over the buffer the PCM was decoded into instead of copying it: `out`
    // holds exactly the converted bytes. Then Close.
    bool TakeOutput(lumeno::audio::ByteBuffer* out);
    int32_t ExpectedSize() const { return expectedSize_; }
    // After LoadSource: how many PCM bytes the data can decode to at most (plain PCM: its whole
    // blocks; Vorbis: up to the last page's sample position). A sample count from the header that
    // promises more than this sizes no buffer.
    uint64_t DecodableSize();
    // Reads the data chunk for streaming; plain PCM without a sample count takes its length from it,
    // and a length beyond DecodableSize() is cut to it.
    bool LoadSource();
    bool PrepareChunks(uint32_t outputChunk);
    bool StartStream();
    // Converts the next chunk; with a destination, copies at most up to ExpectedSize() behind
    // dest + destOffset. `produced` is the chunk's full output (0 at the end).
    bool ConvertChunk(uint8_t* dest, int32_t destOffset, uint32_t* produced);
    bool CloseStream();
    void Close();

private:
    // Finds the whole data chunk; it is read where it lies in the wave's image.
    bool ReadSource();
    void ForgetSource();
    bool IsVorbis() const;
    // Finds the Ogg stream to decode (pages of the first logical stream; header pages from the fmt
    // extension when the data lacks them).
    bool BuildOgg();
    bool OpenDecoder(int number);
    // Decodes up to `bytes` into out; -1 on failure.
    long Decode(uint8_t* out, long bytes);

    std::unique_ptr<WaveFile> wave_;
    std::vector<uint8_t> sourceFormat_;
    lumeno::audio::WaveFormatEx pcmFormat_{};
    // The data chunk inside the wave's image (which stays open while the source is in use).
    const uint8_t* source_ = nullptr;
    size_t sourceSize_ = 0;
    bool sourceLoaded_ = false;
    // The Ogg stream the decoder reads: the data chunk itself when it holds one plainly, else ogg_.
    std::vector<uint8_t> ogg_;
    const uint8_t* oggData_ = nullptr;
    size_t oggSize_ = 0;
    std::unique_ptr<lumeno::platform::VorbisDecoder> decoder_;
    lumeno::audio::ByteBuffer output_;
    bool converted_ = false;
    uint32_t outputUsed_ = 0;
    int32_t expectedSize_ = 0;
    uint32_t chunkIn_ = 0;
    uint32_t chunkOut_ = 0;
    uint64_t sourceOffset_ = 0;
    bool streaming_ = false;
};

// Readies the decoder for Vorbis-compressed waves: loads the system's Vorbis library (libvorbisfile);
// a codec driver file has no meaning here. Without a successful Load, Vorbis
// waves fail at GetPcmFormat (140).
class VorbisCodec {
public:
    VorbisCodec() = default;
    ~VorbisCodec() { Unload(); }
    bool Load(const char* driverFile);
    void Unload();
    static bool Ready();
};
