// Reading WAVE files and converting them to PCM.
#include <vorbis/vorbisfile.h>

#include <functional>

#include "audio_fixture.h"
#include "tests/support/machine_tools.h"
#include "engine/resources/archive.h"

using namespace audiotest;
using lumeno::audio::WaveFormatEx;

namespace {

// Mono 16-bit noise at 44.1 kHz from a small linear congruential generator; `shift` sets its level.
PcmSound Noise(double seconds, uint32_t seed, int shift) {
    // The sine only supplies a mono 16-bit buffer of the right length; every whole 16-bit sample
    // in it is then overwritten with noise.
    PcmSound s = Sine(44100, 1, seconds, 440);
    uint32_t x = seed;
    // The i + 1 < size test stops before a trailing odd byte, so no write reaches past the buffer.
    for (size_t i = 0; i + 1 < s.data.size(); i += 2) {
        // One linear congruential step; unsigned arithmetic wraps modulo 2^32, so the sequence
        // depends only on the seed.
        x = x * 1664525u + 1013904223u;
        // Keeps the top bits of the state: at shift 17 the values lie in 0..32767, at 18 in
        // 0..16383, so each extra step of shift halves the level.
        int16_t v = int16_t(x >> shift);
        std::memcpy(&s.data[i], &v, 2);
    }
    return s;
}

// Everything ov_read gives for an Ogg stream in memory (the reference decoder).
std::vector<uint8_t> OvReadAll(const std::vector<uint8_t>& ogg) {
    // A read cursor over the caller's vector; the callback below reads through it, so `ogg` must
    // outlive the decoder.
    struct Src {
        const std::vector<uint8_t>* d;
        size_t pos = 0;
    } src{&ogg};
    // Only read_func is set; with no seek callback vorbisfile treats the source as unseekable and
    // reads it front to back.
    ov_callbacks cb{};
    cb.read_func = [](void* p, size_t sz, size_t n, void* s) -> size_t {
        auto* src = static_cast<Src*>(s);
        // Clamps the request to what is left; at the end `take` is 0, which the decoder reads as
        // end of stream.
        size_t take = std::min(sz * n, src->d->size() - src->pos);
        std::memcpy(p, src->d->data() + src->pos, take);
        src->pos += take;
        return take / sz;
    };
    OggVorbis_File vf;
    // A stream that fails to open gives an empty vector, which no real decode can equal, so
    // comparisons against it fail.
    if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) != 0) return {};
    std::vector<uint8_t> out;
    char buf[8192];
    int section;
    long n;
    // Little-endian, 16-bit, signed samples. ov_read returns 0 at the end and a negative value for
    // a hole or error; those are skipped and reading goes on.
    while ((n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) != 0)
        if (n > 0) out.insert(out.end(), buf, buf + n);
    ov_clear(&vf);
    return out;
}

// Encodes at quality 0.3 with the given stream serial. EXPECT rather than ASSERT lets the test go
// on with an empty result; different serials let two streams be chained.
std::vector<uint8_t> Encode(const PcmSound& s, uint32_t serial = 0x4C756D65) {
    std::vector<uint8_t> ogg;
    std::string err;
    EXPECT_TRUE(lumeno::pack::EncodeOggVorbis(s, 0.3f, &ogg, &err, serial)) << err;
    return ogg;
}

// `frames` of 0 keeps the sample count the inspection found; any other value replaces the count
// written into the wrapper, as the cut tests do.
std::vector<uint8_t> WaveFromOgg(const std::vector<uint8_t>& ogg, uint64_t frames = 0) {
    lumeno::pack::OggInfo info;
    EXPECT_TRUE(lumeno::pack::InspectOggVorbis(ogg, &info));
    if (frames) info.frames = frames;
    return lumeno::pack::BuildVorbisWave(ogg, info);
}

// Whole conversion as LoadStatic does it; false when any step fails.
bool ConvertImage(std::vector<uint8_t> image, std::vector<uint8_t>* pcm, WaveFormatEx* fmt = nullptr,
                  int32_t* expected = nullptr) {
    // Calls run in a fixed order: open the image, read the PCM format, read the expected size,
    // convert, then copy out into a buffer of exactly the converted size.
    AudioCodec acm;
    WaveFormatEx f{};
    uint32_t size = 0;
    if (!acm.OpenImage(std::move(image)) || !acm.GetPcmFormat(&f, 18)) return false;
    // ExpectedSize is taken before ConvertAll, from the headers alone.
    if (expected) *expected = acm.ExpectedSize();
    if (!acm.ConvertAll(&size)) return false;
    // The buffer is sized to what ConvertAll reported, so CopyOut is asked for exactly that many
    // bytes.
    pcm->assign(size, 0);
    if (fmt) *fmt = f;
    return acm.CopyOut(pcm->data(), size);
}

// Builds a RIFF WAVE from raw chunks (id, body) with an explicit RIFF size adjustment.
std::vector<uint8_t> Riff(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks, bool pad = true,
                          int riffSizeDelta = 0) {
    // Each chunk is written as a 4-byte id, a little-endian 32-bit body size, the body, and a zero
    // pad byte after an odd body when `pad` is set.
    std::vector<uint8_t> body;
    for (const auto& [id, b] : chunks) {
        body.insert(body.end(), id.begin(), id.end());
        uint32_t n = uint32_t(b.size());
        for (int i = 0; i < 4; ++i) body.push_back(uint8_t(n >> (8 * i)));
        body.insert(body.end(), b.begin(), b.end());
        // The size field always holds the unpadded length; only the layout changes with `pad`.
        if (pad && (b.size() & 1)) body.push_back(0);
    }
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    // The RIFF size counts "WAVE" plus all chunks. For one 16-byte fmt chunk: body 24, size 28,
    // file 36. A delta of -1 makes it one byte short of the file.
    uint32_t riff = uint32_t(4 + body.size() + riffSizeDelta);
    std::memcpy(&out[4], &riff, 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Builds a fmt body with block align ch*bits/8 and byte rate rate*block; Fmt(1, 2, 44100, 16)
// gives block 4 and 176400 bytes per second.
std::vector<uint8_t> Fmt(uint16_t tag, uint16_t ch, uint32_t rate, uint16_t bits, int size = 16, uint16_t cb = 0) {
    // At least 18 bytes so the cbSize write fits; the resize below then cuts to `size`, so 16
    // drops cbSize and 14 also drops bitsPerSample.
    std::vector<uint8_t> f(size_t(std::max(size, 18)), 0);
    uint16_t block = uint16_t(ch * bits / 8);
    uint32_t avg = rate * block;
    std::memcpy(&f[0], &tag, 2);
    std::memcpy(&f[2], &ch, 2);
    std::memcpy(&f[4], &rate, 4);
    std::memcpy(&f[8], &avg, 4);
    std::memcpy(&f[12], &block, 2);
    std::memcpy(&f[14], &bits, 2);
    std::memcpy(&f[16], &cb, 2);
    f.resize(size_t(size));
    return f;
}

// A 32-bit value as four little-endian bytes, for fact counts and extension words.
std::vector<uint8_t> U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

}  // namespace

class WaveTest : public AudioTest {};

TEST_F(WaveTest, PcmPassesThroughWithFmtOf16Or18BytesAndExpectedSizeFromFact) {
    PcmSound s = Sine(22050, 1, 0.1, 440);
    for (bool fmt18 : {false, true}) {
        for (bool fact : {false, true}) {
            std::vector<uint8_t> pcm;
            WaveFormatEx f{};
            int32_t expected = -1;
            // The two flags choose an 18-byte fmt chunk and a fact chunk. With fact the expected
            // size is frames times 2 bytes (mono 16-bit); without it, 0.
            ASSERT_TRUE(ConvertImage(lumeno::pack::BuildPcmWave(s, {fmt18, fact}), &pcm, &f, &expected));
            EXPECT_EQ(pcm, s.data);
            EXPECT_EQ(f.formatTag, 1);
            EXPECT_EQ(f.channels, 1);
            EXPECT_EQ(f.samplesPerSec, 22050u);
            EXPECT_EQ(f.bitsPerSample, 16);
            EXPECT_EQ(f.cbSize, 0);
            // Without a sample count nothing can be streamed.
            EXPECT_EQ(expected, fact ? int32_t(s.Frames() * 2) : 0);
        }
    }
    // The fixture records every reported error number in errors_; empty means no step reported
    // one.
    EXPECT_TRUE(errors_.empty());
}

TEST_F(WaveTest, OddChunksWithoutPadAndShortRiffSizeAreRead) {
    // Seven bytes, so the data chunk itself is odd-sized too.
    std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7};  // odd: 8-bit mono
    auto fmt = Fmt(1, 1, 8000, 8);
    // A "LIST" chunk of odd size written without its pad byte before the data, and a RIFF size one
    // byte short of the file.
    auto image = Riff({{"fmt ", fmt}, {"LIST", {'x', 'y', 'z'}}, {"data", data}}, false, -1);
    // Body is fmt 24, LIST 11 and data 15 bytes, 50 in all; the RIFF size is 4 + 50 - 1 = 53 while
    // the file is 62 bytes, one past 8 + 53.
    std::vector<uint8_t> pcm;
    ASSERT_TRUE(ConvertImage(image, &pcm));
    EXPECT_EQ(pcm, data);
    // The padded layout of the same file still reads.
    ASSERT_TRUE(ConvertImage(Riff({{"fmt ", fmt}, {"LIST", {'x', 'y', 'z'}}, {"data", data}}), &pcm));
    EXPECT_EQ(pcm, data);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(WaveTest, DamagedFilesGiveTheirErrorNumbers) {
    auto pcmFmt = Fmt(1, 2, 44100, 16);
    std::vector<uint8_t> data(400, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        int number;
    } cases[] = {
        {"empty file", {}, 127},
        {"too short for a chunk", {'R', 'I', 'F', 'F'}, 131},
        {"not RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, 138},
        {"not WAVE", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, 138},
        {"no fmt chunk", Riff({{"data", data}}), 162},
        {"fmt of 14 bytes", Riff({{"fmt ", Fmt(1, 2, 44100, 16, 14)}, {"data", data}}), 167},
        {"fmt cut by the file end", [] {
             // Header 12 plus fmt chunk 24 gives 36 bytes; dropping 4 leaves 12 of the 16 body
             // bytes the chunk declares.
             auto v = Riff({{"fmt ", Fmt(1, 2, 44100, 16)}});
             v.resize(v.size() - 4);
             return v;
         }(), 176},
        {"extension beyond the file", Riff({{"fmt ", Fmt(0x6751, 2, 44100, 16, 18, 60000)}}), 195},
        {"fmt size beyond the file", [&] {
             auto v = Riff({{"fmt ", Fmt(1, 2, 44100, 16, 18)}, {"data", data}});
             // Bytes 16..19 are the fmt chunk's size field (12 header bytes plus the 4-byte id),
             // set here to 0x7FFFFFF0.
             v[16] = 0xF0, v[17] = 0xFF, v[18] = 0xFF, v[19] = 0x7F;
             return v;
         }(), 201},
        {"fact of 8 bytes", Riff({{"fmt ", pcmFmt}, {"fact", std::vector<uint8_t>(8, 0)}, {"data", data}}), 211},
        {"no data chunk", Riff({{"fmt ", pcmFmt}}), 259},
        {"data cut short", [&] {
             auto v = Riff({{"fmt ", pcmFmt}, {"data", data}});
             // The file is 444 bytes; cutting 100 leaves 300 of the 400 data bytes the chunk
             // declares.
             v.resize(v.size() - 100);
             return v;
         }(), 292},
        {"huge data size", [&] {
             auto v = Riff({{"fmt ", pcmFmt}, {"data", data}});
             // The data chunk's size field sits 4 bytes before its 400-byte body; setting it to
             // all ones claims far more than the file holds.
             std::memset(&v[v.size() - data.size() - 4], 0xFF, 4);
             return v;
         }(), 292},
        {"unknown format tag", Riff({{"fmt ", Fmt(0x0055, 2, 44100, 0)}, {"data", data}}), 140},
        {"24-bit PCM", Riff({{"fmt ", Fmt(1, 2, 44100, 24)}, {"data", data}}), 140},
        {"Vorbis tag without a stream", Riff({{"fmt ", Fmt(0x6751, 2, 44100, 16)}, {"fact", U32(100)}, {"data", data}}), 180},
    };
    // Cleared per case, so exactly one error number must come from each damaged file.
    for (auto& c : cases) {
        errors_.clear();
        std::vector<uint8_t> pcm;
        EXPECT_FALSE(ConvertImage(c.image, &pcm)) << c.what;
        ASSERT_EQ(errors_.size(), 1u) << c.what;
        EXPECT_EQ(errors_[0], c.number) << c.what;
    }
}

TEST_F(WaveTest, ErrorBoxTextNamesTheCode) {
    // With the sink cleared, errors go to the host instead of errors_, and the host set up here
    // writes them to the log that is read back.
    lumeno::audio::SetAudioErrorSink(nullptr);
    std::string log = dir_ + "/report.log";
    lumeno::platform::HostOptions o;
    o.headless = true;
    o.logFile = log;
    lumeno::platform::InitHost(o);
    lumeno::audio::MultimediaError(259, lumeno::audio::MMIOERR_CHUNKNOTFOUND);
    lumeno::audio::MultimediaError(292, 1);
    lumeno::audio::SoundError(528, 1);
    lumeno::audio::SoundError(131, lumeno::audio::DSERR_BADFORMAT);
    std::vector<uint8_t> text;
    ASSERT_TRUE(lumeno::pack::ReadWholeFile(log, &text));
    // Each line holds a title, a tab, the source and number, a literal backslash-n, then the
    // code's name or a fallback text for unnamed codes, and the code as eight hex digits.
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "MMSystem Error\tMMSystem (259)\\nMMIOERR_CHUNKNOTFOUND : 0x00000109\n"
              "MMSystem Error\tMMSystem (292)\\n未定義のエラー : 0x00000001\n"
              "DirectSound Error\tDSOUND (528)\\n未定義のエラー : 0x00000001\n"
              "DirectSound Error\tDSOUND (131)\\nDSERR_BADFORMAT : 0x88780064\n");
}

TEST_F(WaveTest, VorbisDecodesLikeOvReadAndIsCutAtTheSampleCount) {
    PcmSound s = Sine(44100, 2, 1.5, 330);
    std::vector<uint8_t> ogg = Encode(s);
    std::vector<uint8_t> reference = OvReadAll(ogg);
    // The encoder must keep the exact length, or the decoded comparisons below would be off.
    ASSERT_EQ(reference.size(), s.data.size());

    std::vector<uint8_t> pcm;
    WaveFormatEx f{};
    int32_t expected = 0;
    // The format reported is the decoded PCM (tag 1, 16 bits), not the tag of the wrapper.
    ASSERT_TRUE(ConvertImage(WaveFromOgg(ogg), &pcm, &f, &expected));
    EXPECT_EQ(f.formatTag, 1);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.samplesPerSec, 44100u);
    // Expected size is in bytes: frames × 2 channels × 2 bytes, the same as the source data size.
    EXPECT_EQ(expected, int32_t(s.data.size()));
    EXPECT_EQ(pcm, reference);

    // A sample count shorter than the stream cuts the output there.
    ASSERT_TRUE(ConvertImage(WaveFromOgg(ogg, 1000), &pcm));
    // 1000 frames × 2 channels × 2 bytes gives 4000 bytes.
    EXPECT_EQ(pcm, std::vector<uint8_t>(reference.begin(), reference.begin() + 4000));
    EXPECT_TRUE(errors_.empty());
}

TEST_F(WaveTest, OnlyTheFirstLogicalStreamIsDecoded) {
    std::vector<uint8_t> first = Encode(Sine(44100, 1, 0.5, 500));
    // A second stream with its own serial is chained after the first; the reference decodes the
    // first alone.
    std::vector<uint8_t> padding = Encode(Sine(44100, 1, 0.3, 900), 77);
    std::vector<uint8_t> reference = OvReadAll(first);
    std::vector<uint8_t> joined = first;
    joined.insert(joined.end(), padding.begin(), padding.end());
    lumeno::pack::OggInfo info;
    ASSERT_TRUE(lumeno::pack::InspectOggVorbis(joined, &info));
    info.frames = 0;  // a zero sample count: nothing is cut, whatever comes out is the decoder's
    std::vector<uint8_t> image = lumeno::pack::BuildVorbisWave(joined, info);
    std::vector<uint8_t> pcm;
    ASSERT_TRUE(ConvertImage(image, &pcm));
    // Equal to the first stream's decode, so nothing from the chained stream is added.
    EXPECT_EQ(pcm, reference);
}

TEST_F(WaveTest, HeaderPagesInTheFormatExtensionAreUsed) {
    std::vector<uint8_t> ogg = Encode(Sine(22050, 1, 0.8, 440));
    std::vector<uint8_t> reference = OvReadAll(ogg);
    // Split after the header pages: the identification page and the comment/codebook page.
    size_t pos = 0;
    for (int page = 0; page < 2; ++page) {
        // An Ogg page header is 27 bytes; byte 26 is the segment count, and the segment table that
        // follows sums to the body length.
        size_t segs = ogg[pos + 26], body = 0;
        for (size_t i = 0; i < segs; ++i) body += ogg[pos + 27 + i];
        // After two pages `pos` is the offset of the first audio page.
        pos += 27 + segs + body;
    }
    // cbSize covers the two 32-bit words appended next (8 bytes) plus the header pages, so the fmt
    // body is 18 + 8 + pos bytes.
    std::vector<uint8_t> fmt = Fmt(0x6750, 1, 22050, 16, 18, uint16_t(8 + pos));
    auto v1 = U32(1), v2 = U32(0);
    fmt.insert(fmt.end(), v1.begin(), v1.end());
    fmt.insert(fmt.end(), v2.begin(), v2.end());
    fmt.insert(fmt.end(), ogg.begin(), ogg.begin() + long(pos));
    // Mono 16-bit, so bytes / 2 is the frame count; the data chunk holds only the audio pages,
    // which cannot decode without the headers from fmt.
    auto image = Riff({{"fmt ", fmt},
                       {"fact", U32(uint32_t(reference.size() / 2))},
                       {"data", std::vector<uint8_t>(ogg.begin() + long(pos), ogg.end())}});
    std::vector<uint8_t> pcm;
    ASSERT_TRUE(ConvertImage(image, &pcm));
    EXPECT_EQ(pcm, reference);
}

TEST_F(WaveTest, DamagedPageIsSkippedAndMismatchedFormatIsRefused) {
    // Noise fills several pages, unlike a pure tone.
    std::vector<uint8_t> ogg = Encode(Noise(3.0, 1, 17));
    std::vector<uint8_t> reference = OvReadAll(ogg);
    std::vector<size_t> pages;
    // Walks page headers as above, stopping when fewer than 27 bytes remain.
    for (size_t pos = 0; pos + 27 <= ogg.size();) {
        pages.push_back(pos);
        size_t segs = ogg[pos + 26], body = 0;
        for (size_t i = 0; i < segs; ++i) body += ogg[pos + 27 + i];
        pos += 27 + segs + body;
    }
    // Pages 0 and 1 are headers, so at least five pages make sure page 3 is audio and more pages
    // follow it.
    ASSERT_GE(pages.size(), 5u);
    std::vector<uint8_t> damaged = ogg;
    damaged[pages[3] + 100] ^= 0x5A;  // inside the second audio page
    std::vector<uint8_t> pcm;
    ASSERT_TRUE(ConvertImage(WaveFromOgg(damaged), &pcm));
    EXPECT_GT(pcm.size(), 0u);
    // Damage loses output but does not stop the conversion or report an error.
    EXPECT_LT(pcm.size(), reference.size());
    // What comes before the damage is decoded as usual.
    ASSERT_GT(pcm.size(), 2000u);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + 2000, reference.begin()));

    // A fmt chunk that promises stereo for a mono stream.
    lumeno::pack::OggInfo info;
    ASSERT_TRUE(lumeno::pack::InspectOggVorbis(ogg, &info));
    // The wrapper now claims stereo for a mono stream; the refusal reports 180, the same number as
    // a Vorbis tag with no stream.
    info.channels = 2;
    errors_.clear();
    EXPECT_FALSE(ConvertImage(lumeno::pack::BuildVorbisWave(ogg, info), &pcm));
    EXPECT_EQ(errors_, std::vector<int>{180});
}

TEST_F(WaveTest, PagesThatMisstateTheLengthStillDecodeWholeAndSizeNoBufferForTheClaim) {
    PcmSound s = Noise(2.0, 7, 18);
    std::vector<uint8_t> ogg = Encode(s);
    const std::vector<uint8_t> reference = OvReadAll(ogg);
    ASSERT_EQ(reference.size(), s.data.size());
    struct Case {
        const char* what;
        // Maps a page's granule position and whether it is the last page to the position written
        // into it.
        std::function<uint64_t(uint64_t, bool)> granule;
        uint64_t frames;  // the fact chunk's sample count (0: none to go by)
    } cases[] = {
        // No page says where it ends: the buffer starts small and grows with what the decoder gives.
        {"no positions", [](uint64_t, bool) { return ~uint64_t(0); }, 0},
        // The last page and the sample count claim half a day of sound.
        {"huge claim", [](uint64_t was, bool last) { return last ? uint64_t(1) << 31 : was; },
         uint64_t(1) << 31},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = WaveFromOgg(WithGranules(ogg, c.granule), c.frames);
        AudioCodec acm;
        WaveFormatEx f{};
        // LoadSource is called on its own so DecodableSize can be read before any conversion.
        ASSERT_TRUE(acm.OpenImage(image) && acm.GetPcmFormat(&f, 18) && acm.LoadSource()) << c.what;
        // Whatever the pages claim, no more than the stream's packets can make (here well below 1 MB).
        EXPECT_LT(acm.DecodableSize(), 1u << 20) << c.what;
        std::vector<uint8_t> pcm;
        ASSERT_TRUE(ConvertImage(image, &pcm)) << c.what;
        // Without the last position to cut at, the decoder's whole last block comes out.
        ASSERT_GE(pcm.size(), reference.size()) << c.what;
        EXPECT_LT(pcm.size(), reference.size() + 8192) << c.what;
        EXPECT_TRUE(std::equal(reference.begin(), reference.end(), pcm.begin())) << c.what;
    }
    EXPECT_TRUE(errors_.empty());
}

TEST_F(WaveTest, VorbisNeedsTheCodecLoaded) {
    std::vector<uint8_t> image = WaveFromOgg(Encode(Sine(44100, 1, 0.2, 440)));
    // With the codec unloaded a Vorbis file reports 140, the number for an unknown tag; loading it
    // again restores conversion.
    vorbis_.Unload();
    std::vector<uint8_t> pcm;
    EXPECT_FALSE(ConvertImage(image, &pcm));
    EXPECT_EQ(errors_, std::vector<int>{140});
    ASSERT_TRUE(vorbis_.Load("Vorbis.acm"));
    EXPECT_TRUE(ConvertImage(image, &pcm));
}

TEST_F(WaveTest, LooseFileWinsThenSecondArchiveThenFirst) {
    // Ten bytes of value v, 8-bit mono, so the first byte shows which copy was opened.
    auto wave = [](uint8_t v) {
        PcmSound s;
        s.channels = 1;
        s.bits = 8;
        s.rate = 8000;
        s.data.assign(10, v);
        return lumeno::pack::BuildPcmWave(s);
    };
    ASSERT_TRUE(lumeno::pack::WriteArchive(dir_ + "/wav.dat", {{"a.wav", wave(1)}, {"b.wav", wave(2)}}, {}));
    // The second archive's A.WAV differs from a.wav only in case, so both archives hold that name.
    ASSERT_TRUE(lumeno::pack::WriteArchive(dir_ + "/wav2.dat", {{"A.WAV", wave(3)}}, {}));
    Archive arc;
    ASSERT_TRUE(arc.Open("wav.dat", false));
    arc.AttachSecond("wav2.dat", false);
    // Open finds archives through the engine; it is reset at the end so later tests do not see
    // this local archive.
    lumeno::Engine().wavArc = &arc;
    auto first = [](const char* name) {
        AudioCodec acm;
        WaveFormatEx f;
        uint32_t size = 0;
        uint8_t b[10] = {};
        // Any failing step gives -1, so a missing file is told apart from every byte value.
        if (!acm.Open(name) || !acm.GetPcmFormat(&f, 18) || !acm.ConvertAll(&size) || !acm.CopyOut(b, 10)) return -1;
        return int(b[0]);
    };
    // Present in both archives, the second one's copy (3) wins; b.wav exists only in the first
    // (2); a loose b.wav (4) beats both, matched regardless of case.
    EXPECT_EQ(first("wav\\a.wav"), 3);
    EXPECT_EQ(first("wav\\b.wav"), 2);
    Write("b.wav", wave(4));
    EXPECT_EQ(first("wav\\B.wav"), 4);
    // Missing everywhere: false without a box.
    EXPECT_EQ(first("wav\\c.wav"), -1);
    EXPECT_TRUE(errors_.empty());
    lumeno::Engine().wavArc = nullptr;
}

TEST_F(WaveTest, WavesFromInstalledEncodersDecodeLikeOvRead) {
    std::string encoder = lumeno::testing::HaveTool("oggenc")   ? "oggenc"
                          : lumeno::testing::HaveTool("ffmpeg") ? "ffmpeg"
                                                                : "";
    // The test is skipped when neither encoder is installed.
    LUMENO_NEED_TOOL(!encoder.empty(), "a Vorbis encoder (oggenc or ffmpeg)");
    std::string in = dir_ + "/in.wav", out = dir_ + "/out.ogg";
    ASSERT_TRUE(lumeno::pack::WriteWholeFile(in, lumeno::pack::BuildPcmWave(Sine(44100, 2, 1.0, 523))));
    // Both encoders run at quality 3; paths are single-quoted for the shell.
    std::string cmd = encoder == "oggenc" ? "oggenc -Q -q 3 -o '" + out + "' '" + in + "'"
                                          : "ffmpeg -loglevel error -y -i '" + in + "' -c:a libvorbis -q:a 3 '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<uint8_t> ogg;
    ASSERT_TRUE(lumeno::pack::ReadWholeFile(out, &ogg));
    std::vector<uint8_t> pcm;
    ASSERT_TRUE(ConvertImage(WaveFromOgg(ogg), &pcm));
    EXPECT_EQ(pcm, OvReadAll(ogg));
}

TEST_F(WaveTest, LumenoWavWritesTheCodecLayout) {
    // The converter is built next to the test program; the test fails rather than skips when it is
    // missing.
    std::string tool = std::string(LUMENO_BIN_DIR) + "/lumeno-wav";
    ASSERT_EQ(access(tool.c_str(), X_OK), 0) << "lumeno-wav is built with this test program";
    // From a PCM WAVE (encoded) and from an Ogg file (wrapped as it is).
    std::vector<uint8_t> ogg = Encode(Sine(32000, 2, 0.7, 600));
    ASSERT_TRUE(lumeno::pack::WriteWholeFile(dir_ + "/in.ogg", ogg));
    ASSERT_TRUE(lumeno::pack::WriteWholeFile(dir_ + "/in.wav", lumeno::pack::BuildPcmWave(Sine(22050, 1, 0.5, 300))));
    for (const char* input : {"in.ogg", "in.wav"}) {
        std::string cmd = tool + " '" + dir_ + "/" + input + "' '" + dir_ + "/out.wav'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << input;
        std::vector<uint8_t> w;
        ASSERT_TRUE(lumeno::pack::ReadWholeFile(dir_ + "/out.wav", &w));
        // "fmt " of 26 bytes: tag 0x6751, cbSize 8 with the two version words; "fact" with the frames;
        // "data" the Ogg stream.
        ASSERT_GE(w.size(), 66u);
        // Layout: "fmt " at 12, size 26 at 16, tag at 20, channels at 22, cbSize at 36, the two
        // words at 38..45, "fact" at 46 (20 + 26), frames at 54, "data" at 58, size at 62, body
        // from 66.
        EXPECT_EQ(std::string(w.begin() + 12, w.begin() + 16), "fmt ");
        EXPECT_EQ(w[16], 26);
        EXPECT_EQ(w[20] | w[21] << 8, 0x6751);
        EXPECT_EQ(w[36] | w[37] << 8, 8);
        EXPECT_EQ(std::string(w.begin() + 46, w.begin() + 50), "fact");
        uint32_t frames;
        std::memcpy(&frames, &w[54], 4);
        EXPECT_EQ(std::string(w.begin() + 58, w.begin() + 62), "data");
        uint32_t dataSize;
        std::memcpy(&dataSize, &w[62], 4);
        ASSERT_LE(66 + size_t(dataSize), w.size());
        std::vector<uint8_t> data(w.begin() + 66, w.begin() + 66 + dataSize);
        // Ogg input must be wrapped unchanged; WAVE input is encoded, so only its decode is
        // compared.
        if (std::string(input) == "in.ogg") EXPECT_EQ(data, ogg);
        std::vector<uint8_t> reference = OvReadAll(data), pcm;
        ASSERT_TRUE(ConvertImage(w, &pcm)) << input;
        EXPECT_EQ(pcm, reference) << input;
        // Decoded bytes equal the fact frames × 2 bytes × the channel count read from offset 22.
        EXPECT_EQ(pcm.size(), size_t(frames) * 2 * (w[22] | w[23] << 8)) << input;
    }
}
