// WAVE images through the whole conversion (at once and in chunks), and raw Ogg streams through the
// page filter and the Vorbis decoder.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/errors.h"
#include "engine/audio/wave.h"
#include "platform/audio.h"
#include "tools/lib/wave_writer.h"

namespace {

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    lumeno::audio::SetAudioErrorSink([](const lumeno::audio::LastAudioError&) {});
    static CVorbis vorbis;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    std::vector<uint8_t> image(data, data + size);
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) {
        std::vector<uint8_t> ogg = lumeno::platform::FirstOggStream(data, size);
        lumeno::platform::VorbisDecoder dec;
        if (dec.Open(ogg.data(), ogg.size())) {
            std::vector<uint8_t> out(65536);
            for (int i = 0; i < 64 && dec.Read(out.data(), long(out.size())) > 0; ++i) {
            }
        }
        return 0;
    }
    {
        CACM acm;
        lumeno::audio::WaveFormatEx f{};
        uint32_t pcmSize = 0;
        if (acm.OpenImage(image) && acm.GetPcmFormat(&f, 18) && acm.ConvertAll(&pcmSize)) {
            std::vector<uint8_t> pcm(pcmSize);
            acm.CopyOut(pcm.data(), pcmSize);
        }
    }
    {
        CACM acm;
        lumeno::audio::WaveFormatEx f{};
        // The length is known once the data is read (plain PCM without a sample count takes the data's).
        if (acm.OpenImage(image) && acm.GetPcmFormat(&f, 18) && acm.ExpectedSize() <= (1 << 24) && acm.LoadSource() &&
            acm.ExpectedSize() > 0 && acm.ExpectedSize() <= (1 << 24) && acm.PrepareChunks(176400) &&
            acm.StartStream()) {
            std::vector<uint8_t> buffer(size_t(acm.ExpectedSize()));
            int32_t offset = 0;
            for (int i = 0; i < 200 && offset < acm.ExpectedSize(); ++i) {
                uint32_t produced = 0;
                if (!acm.ConvertChunk(buffer.data(), offset, &produced) || produced == 0) break;
                offset += int32_t(produced);
            }
            acm.CloseStream();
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
    std::vector<uint8_t> ogg, wave;
    if (lumeno::pack::EncodeOggVorbis(Tone(1, 11025, 0.3), 0.0f, &ogg)) {
        add(ogg);
        lumeno::pack::OggInfo info;
        if (lumeno::pack::InspectOggVorbis(ogg, &info)) add(lumeno::pack::BuildVorbisWave(ogg, info));
    }
}
