// Sound, movie and MIDI commands through the real program, measured on its mixed output.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/common/gameconfig.h"
#include "platform/midi.h"
#include "platform/movie.h"
#include "platform/testing/test_movie.h"
#include "tests/support/engine_run.h"
#include "tests/support/levels.h"
#include "tests/support/machine_tools.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/wave_writer.h"

namespace fs = std::filesystem;
using lumeno::testing::Mean;
using lumeno::testing::RunEngine;
using lumeno::testing::WriteText;

namespace {

// A game folder: empty archives, the script "_Open" and the sounds as loose files.
fs::path MakeGame(const std::string& name, const std::string& script) {
    lumeno::testing::GameFiles files;
    files.loose = {{"scr/_Open.scr", lumeno::testing::ScriptFile(script)}};
    fs::path d = lumeno::testing::MakeGame(name, files);
    fs::create_directories(d / "wav");
    return d;
}

void WriteTone(const fs::path& p, double seconds, int amplitude) {
    lumeno::pack::PcmSound pcm;
    int frames = static_cast<int>(seconds * 44100);
    for (int k = 0; k < frames; ++k) {
        int16_t v = static_cast<int16_t>(((k / 50) % 2) ? amplitude : -amplitude);
        for (int c = 0; c < 4; ++c) pcm.data.push_back(static_cast<uint8_t>((c % 2) ? (v >> 8) & 0xFF : v & 0xFF));
    }
    lumeno::pack::WaveOptions o;
    o.fact = true;
    auto bytes = lumeno::pack::BuildPcmWave(pcm, o);
    WriteText(p, std::string(bytes.begin(), bytes.end()));
}

// RMS of the left channel per 100 ms of the mixed output.
std::vector<double> Levels(const fs::path& wave, double* seconds) { return lumeno::testing::WaveLevels(wave, 100, seconds); }

// Whether the program runs the sound commands of this folder (the start-up registers them): a
// loop-point entry out of range is reported only by the real command.
bool ProgramHasSoundCommands() {
    static int known = -1;
    if (known < 0) {
        fs::path game = MakeGame("probe", "bgm_loop_set 99 x 0\n");
        auto r = RunEngine(game, {"--until-end"});
        known = r.log.find("パラメータが不正") != std::string::npos;
    }
    return known == 1;
}

#define REQUIRE_SOUND_COMMANDS() \
    ASSERT_TRUE(ProgramHasSoundCommands()) << "the program does not run the sound commands"


}  // namespace

// BgmDownRate 2 (the default): level 20 of Volume/Bgm 100 under a (silent) voice, full again after.
TEST(SoundProgram, MusicDucksUnderAVoice) {
    REQUIRE_SOUND_COMMANDS();
    fs::path game = MakeGame("duck", "bgm1 music\nwait 1\nvo v01\nvo_wait\nwait 1.5\n");
    WriteTone(game / "wav" / "music.wav", 6, 8000);
    WriteTone(game / "wav" / "v01.wav", 1, 0);
    auto r = RunEngine(game, {"--until-end", "--audio-out", (game / "out.wav").string()});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    double seconds = 0;
    auto levels = Levels(game / "out.wav", &seconds);
    ASSERT_GE(seconds, 3.3);
    double full = Mean(levels, 2, 9), ducked = Mean(levels, 13, 18), after = Mean(levels, 27, 32);
    // Level 20 is -21.72 dB, level 100 -8.08 dB: a gain ratio of 0.208.
    EXPECT_GT(full, 1000);
    EXPECT_NEAR(ducked / full, 0.208, 0.208 * 0.02);
    EXPECT_NEAR(after / full, 1.0, 0.02);
}

// A movie of four seconds ends at a click on frame 30; without the click it plays to its end.
TEST(SoundProgram, MovieEndsAtAClickFromTheInputFile) {
    REQUIRE_SOUND_COMMANDS();
    for (bool click : {true, false}) {
        fs::path game = MakeGame(click ? "movie_click" : "movie_full", "movie clip\n");
        std::string why;
        ASSERT_TRUE(lumeno::platform::WriteTestMovie((game / "clip.mpg").string(), 160, 120, 100, 500, &why)) << why;
        auto r = RunEngine(game, {"--until-end", "--audio-out", (game / "out.wav").string()},
                           click ? "30 click 512 300\n" : "");
        ASSERT_EQ(r.exitCode, 0) << r.log;
        double seconds = 0;
        auto levels = Levels(game / "out.wav", &seconds);
        if (click) {
            EXPECT_LT(seconds, 1.2);
        } else {
            EXPECT_GT(seconds, 3.9);
            EXPECT_GT(Mean(levels, 5, 35), 2000);  // the movie's tone
        }
    }
}

TEST(SoundProgram, MidiSoundsInTheMix) {
    REQUIRE_SOUND_COMMANDS();
    LUMENO_NEED_TOOL(!lumeno::platform::FindSoundFont("").empty(), "a General MIDI soundfont");
    fs::path game = MakeGame("midi", "wait 0.5\nmidi song\nwait 2\n");
    std::string track = {0x00, char(0xC0), 0x00};
    for (int i = 0; i < 4; ++i) track += std::string{0x00, char(0x90), char(60 + i), 100, 0x60, char(0x80), char(60 + i), 0};
    track += std::string{0x00, char(0xFF), 0x2F, 0x00};
    std::string midi = std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0", 21) + char(track.size()) + track;
    WriteText(game / "song.mid", midi);
    auto r = RunEngine(game, {"--until-end", "--audio-out", (game / "out.wav").string()});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    double seconds = 0;
    auto levels = Levels(game / "out.wav", &seconds);
    ASSERT_GE(levels.size(), 20u);
    EXPECT_LT(Mean(levels, 0, 4), 20);
    EXPECT_GT(Mean(levels, 7, 20), 200);
}
