// WAVE images through the whole conversion (at once and in chunks), and raw Ogg streams through the
// page filter and the Vorbis decoder. A sound that converts is 16-bit (or 8-bit) PCM in whole
// sample frames, no longer than its data can decode to; a refused one says why.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/errors.h"
#include "engine/audio/wave.h"
#include "fuzz/oracles.h"
#include "platform/audio.h"
#include "tools/lib/wave_writer.h"

using lumeno::fuzz::Check;

namespace {

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    lumeno::audio::SetAudioErrorSink(
        [](const lumeno::audio::LastAudioError& e) { lumeno::fuzz::CheckReportText(e.text); });
    static VorbisCodec vorbis;
    vorbis.Load("Vorbis.acm");
}

lumeno::pack::PcmSound Tone(int channels, int rate, double seconds) {
    lumeno::pack::PcmSound s;
    s.channels = channels;
    s.rate = rate;
    size_t n = size_t(seconds * rate);
    s.data.resize(n * size_t(channels) * 2);
    uint32_t x = 7;
    for (size_t i = 0; i < n * size_t(channels); ++i) {
        x = x * 1664525u + 1013904223u;
        int16_t v = int16_t((i % 64) * 300 + (x >> 22));
        std::memcpy(&s.data[i * 2], &v, 2);
    }
    return s;
}

// The converter's output format agrees with the source's: same channels and rate, whole frames.
void CheckPcmFormat(const lumeno::audio::WaveFormatEx& f, const lumeno::audio::WaveFormatEx& source) {
    Check(f.formatTag == lumeno::audio::WAVE_FORMAT_PCM && f.channels == source.channels &&
          f.samplesPerSec == source.samplesPerSec && f.channels >= 1);
    Check(f.bitsPerSample == 16 || (f.bitsPerSample == 8 && source.formatTag == lumeno::audio::WAVE_FORMAT_PCM));
    // Whole frames for the layouts a sound buffer takes (the buffers refuse more than two channels).
    if (f.channels <= 2) Check(f.blockAlign == f.channels * f.bitsPerSample / 8);
}

// An upper bound on the Vorbis packets in the file: every packet ends with a lacing value below 255
// in the segment table of a page somewhere in the file, and none gives more than 4096 samples.
uint64_t PacketEnds(const uint8_t* data, size_t size) {
    uint64_t ends = 0;
    for (size_t p = 0; p + 27 <= size; ++p) {
        if (std::memcmp(data + p, "OggS", 4) != 0) continue;
        const size_t segments = data[p + 26];
        for (size_t k = 0; k < segments && p + 27 + k < size; ++k) ends += data[p + 27 + k] < 255;
    }
    return ends;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    std::vector<uint8_t> image(data, data + size);
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) {
        std::vector<uint8_t> ogg = lumeno::platform::FirstOggStream(data, size);
        Check(ogg.size() <= size);
        lumeno::platform::VorbisDecoder dec;
        if (dec.Open(ogg.data(), ogg.size())) {
            std::vector<uint8_t> out(65536);
            for (int i = 0; i < 64 && dec.Read(out.data(), long(out.size())) > 0; ++i) {
            }
        }
        return 0;
    }
    lumeno::audio::WaveFormatEx source{};
    {
        WaveFile wave;
        if (!wave.OpenImage(image) || !wave.ReadFormat(&source, 18)) return 0;
    }
    const bool pcm = source.formatTag == lumeno::audio::WAVE_FORMAT_PCM;
    {
        AudioCodec acm;
        lumeno::audio::WaveFormatEx f{};
        uint32_t pcmSize = 0;
        if (acm.OpenImage(image) && acm.GetPcmFormat(&f, 18)) {
            CheckPcmFormat(f, source);
            const int32_t expected = acm.ExpectedSize();
            if (acm.ConvertAll(&pcmSize)) {
                Check(pcmSize % f.blockAlign == 0);
                // Plain PCM passes through: never more than the file holds. Decoded sound stops at
                // the length the header gives, and at what the packets in the file can decode to.
                if (pcm) Check(pcmSize <= size);
                else Check((expected <= 0 || pcmSize <= uint32_t(expected)) &&
                           pcmSize <= PacketEnds(data, size) * 4096 * f.channels * 2);
                std::vector<uint8_t> out(pcmSize);
                acm.CopyOut(out.data(), pcmSize);
            }
        }
    }
    {
        // As a streamed sound loads: the buffer is sized by the header's length, cut to what the
        // data can decode to, and the chunks fill it.
        AudioCodec acm;
        lumeno::audio::WaveFormatEx f{};
        if (acm.OpenImage(image) && acm.GetPcmFormat(&f, 18) && acm.ExpectedSize() <= (1 << 24) && acm.LoadSource()) {
            int64_t expected = acm.ExpectedSize();
            const uint64_t can = acm.DecodableSize();
            if (pcm) Check(can <= size);
            if (expected > 0 && can < uint64_t(expected)) expected = int64_t(can);
            if (expected > 0 && expected <= (1 << 24) && acm.PrepareChunks(176400) && acm.StartStream()) {
                std::vector<uint8_t> buffer(static_cast<size_t>(expected));
                int64_t offset = 0;
                for (int i = 0; i < 200 && offset < expected; ++i) {
                    uint32_t produced = 0;
                    if (!acm.ConvertChunk(buffer.data(), int32_t(offset), &produced) || produced == 0) break;
                    offset += produced;
                }
                if (pcm) Check(uint64_t(offset) <= size);
                acm.CloseStream();
            }
        }
    }
    return 0;
}

extern "C" void LumenoFuzzSeeds(std::vector<std::string>* seeds) {
    auto add = [&](const std::vector<uint8_t>& v) { seeds->emplace_back(v.begin(), v.end()); };
    lumeno::pack::PcmSound pcm = Tone(2, 22050, 0.05);
    add(lumeno::pack::BuildPcmWave(pcm, {true, true, true}));
    pcm.channels = 1;
    pcm.bits = 8;
    pcm.data.resize(301);
    add(lumeno::pack::BuildPcmWave(pcm, {false, false, false}));
    // A sample count that promises more than the data holds, over a data chunk that ends inside a
    // frame: the streamed buffer holds the data's whole frames, and no chunk is copied past them.
    std::vector<uint8_t> cut = lumeno::pack::BuildPcmWave(Tone(2, 22050, 0.05), {false, true, true});
    for (size_t p = 12; p + 8 <= cut.size(); p += 8 + (cut[p + 4] | cut[p + 5] << 8 | cut[p + 6] << 16)) {
        if (std::memcmp(&cut[p], "data", 4) != 0) continue;
        const uint32_t size = 301, riff = uint32_t(p + 8 + size - 8);
        std::memcpy(&cut[p + 4], &size, 4);
        cut.resize(p + 8 + size);
        std::memcpy(&cut[4], &riff, 4);
        add(cut);
        break;
    }
    std::vector<uint8_t> ogg, wave;
    if (lumeno::pack::EncodeOggVorbis(Tone(1, 11025, 0.3), 0.0f, &ogg)) {
        add(ogg);
        lumeno::pack::OggInfo info;
        if (lumeno::pack::InspectOggVorbis(ogg, &info)) add(lumeno::pack::BuildVorbisWave(ogg, info));
    }
}
