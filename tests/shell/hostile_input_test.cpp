// Hostile files through the real program: headers that declare far more than their data holds must
// cost no memory for it. Each run's peak resident memory is compared with a run of the same game
// whose files are honest and small (the sanitizer build's own memory is the same in both).
#include <gtest/gtest.h>

#include "platform/encoding.h"
#include "tests/support/engine_run.h"
#include "tools/lib/bmp_writer.h"
#include "tools/lib/psd_writer.h"
#include "tools/lib/wave_writer.h"

namespace fs = std::filesystem;
using lumeno::testing::FreshDir;
using lumeno::testing::RunEngine;
using lumeno::testing::WriteText;

namespace {

void Put16(std::string& s, uint32_t v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); }
void Put32(std::string& s, uint32_t v) { Put16(s, v & 0xFFFF), Put16(s, v >> 16); }
void Be16(std::string& s, uint32_t v) { s += char(v >> 8 & 0xFF), s += char(v & 0xFF); }
void Be32(std::string& s, uint32_t v) { Be16(s, v >> 16), Be16(s, v & 0xFFFF); }

// A BMP header of `side` x `side` pixels and `extra` bytes of data after it.
std::string BmpHeader(int side, int bits, int compression, const std::string& extra) {
    std::string b = "BM";
    Put32(b, uint32_t(54 + extra.size()));
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, uint32_t(side));
    Put32(b, uint32_t(side));
    Put16(b, 1);
    Put16(b, uint32_t(bits));
    Put32(b, uint32_t(compression));
    for (int k = 0; k < 5; ++k) Put32(b, 0);
    return b + extra;
}

// The 30 bytes of a PSD header of `side` x `side` with nothing after its colour-mode length.
std::string PsdHeader(int side) {
    std::string p = "8BPS";
    Be16(p, 1);
    p += std::string(6, '\0');
    Be16(p, 3);
    Be32(p, uint32_t(side));
    Be32(p, uint32_t(side));
    Be16(p, 8);
    Be16(p, 3);
    Be32(p, 0);
    return p;
}

std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

fs::path MakeGame(const std::string& name, bool hostile) {
    fs::path d = FreshDir(name);
    WriteText(d / "scr" / "_Open.scr",
              "Nbgm1 music\r\nbg1 wide\r\nbg1 packed\r\nbg1 layered\r\nbg1 wide\r\nbg1 layered\r\nwait 1\r\n");
    lumeno::pack::PcmSound pcm;
    pcm.data.assign(size_t(44100) * 4, 0);
    for (size_t i = 0; i < pcm.data.size(); i += 2) pcm.data[i + 1] = char((i / 200) % 2 ? 0x20 : 0xE0);
    std::vector<uint8_t> ogg;
    lumeno::pack::OggInfo info;
    EXPECT_TRUE(lumeno::pack::EncodeOggVorbis(pcm, 0.0f, &ogg) && lumeno::pack::InspectOggVorbis(ogg, &info));
    if (hostile) {
        // 8000 x 8000 pixels declared: 256 MB a frame, with (almost) nothing to fill them
        WriteText(d / "cg" / "wide.bmp", BmpHeader(8000, 24, 0, ""));
        WriteText(d / "cg" / "packed.bmp", BmpHeader(8000, 8, 1, std::string("\x05\x01\x00\x01", 4)));
        WriteText(d / "cg" / "layered.psd", PsdHeader(8000));
        info.frames = 140000000;  // 560 MB of sound promised by the sample count
    } else {
        std::vector<uint32_t> px(64 * 64, 0xFF336699u);
        WriteText(d / "cg" / "wide.bmp", Str(lumeno::tools::WriteBmp24(64, 64, px)));
        WriteText(d / "cg" / "packed.bmp", Str(lumeno::tools::WriteBmp24(64, 64, px)));
        lumeno::tools::PsdOptions opt;
        WriteText(d / "cg" / "layered.psd", Str(lumeno::tools::WritePsd(64, 64, {{0, 0, 64, 64, px, "a"}}, opt)));
    }
    WriteText(d / "wav" / "music.wav", Str(lumeno::pack::BuildVorbisWave(ogg, info)));
    return d;
}

TEST(HostileInput, HeadersLargerThanTheirDataCostNoMemory) {
    auto honest = RunEngine(MakeGame("honest", false), {"--seconds", "2", "EnterTestView"});
    auto hostile = RunEngine(MakeGame("hostile", true), {"--seconds", "2", "EnterTestView"});
    ASSERT_EQ(honest.exitCode, 0) << honest.log;
    ASSERT_EQ(hostile.exitCode, 0) << hostile.log;
    EXPECT_EQ(honest.log.find("System Error"), std::string::npos) << honest.log;
    // each picture refused with its report; the game went on to its wait
    EXPECT_NE(hostile.log.find("SCRIPT (564)"), std::string::npos) << hostile.log;
    EXPECT_NE(hostile.log.find("SCRIPT (297)"), std::string::npos) << hostile.log;
    EXPECT_LT(hostile.peakKb - honest.peakKb, 64 * 1024) << "honest " << honest.peakKb << " KB, hostile "
                                                         << hostile.peakKb << " KB";
    std::printf("peak resident memory: honest %ld KB, hostile %ld KB\n", honest.peakKb, hostile.peakKb);
}

}  // namespace
