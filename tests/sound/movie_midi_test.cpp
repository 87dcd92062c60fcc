// Movies, MIDI and the date text.
#include <malloc.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/scene/misc_commands.h"
#include "platform/midi.h"
#include "platform/movie.h"
#include "platform/testing/test_movie.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/levels.h"
#include "tests/support/machine_tools.h"

namespace {

// A format-0 Standard MIDI File: a piano playing `notes` quarter notes at 120 beats per minute.
std::vector<uint8_t> MidiSong(int notes) {
    std::vector<uint8_t> track = {0x00, 0xC0, 0x00};
    for (int i = 0; i < notes; ++i) {
        uint8_t key = static_cast<uint8_t>(60 + (i * 4) % 12);
        track.insert(track.end(), {0x00, 0x90, key, 100, 0x60, 0x80, key, 0});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    uint32_t n = static_cast<uint32_t>(track.size());
    f.insert(f.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    f.insert(f.end(), track.begin(), track.end());
    return f;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

double Mean(const std::vector<double>& v, size_t from, size_t to) {
    double s = 0;
    size_t n = 0;
    for (size_t i = from; i < to && i < v.size(); ++i, ++n) s += v[i];
    return n ? s / n : 0;
}

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// Threads of this process.
int ThreadCount() { return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/task"), {})); }

// Whether a library whose file name contains `name` is mapped into this process.
bool Mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos) return true;
    return false;
}

}  // namespace

// The sanitizers' allocator keeps its own count; without them, the C library's.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

size_t AllocatedBytes() {
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

}  // namespace

TEST(MovieDecoder, DecodesPicturesAndSoundOfAWrittenMovie) {
    std::string path = fs::temp_directory_path() / ("lumeno-movie-" + std::to_string(getpid()) + ".mpg");
    std::string why;
    ASSERT_TRUE(lumeno::platform::WriteTestMovie(path, 320, 240, 25, 1000, &why)) << why;
    lumeno::platform::MovieDecoder d;
    ASSERT_TRUE(d.Open(path, 1024, 600, &why)) << why;
    EXPECT_TRUE(d.HasVideo());
    EXPECT_TRUE(d.HasAudio());
    EXPECT_EQ(d.SourceWidth(), 320);
    int pictures = 0;
    std::vector<uint8_t> sound;
    std::vector<uint32_t> first;
    double lastTime = -1;
    for (;;) {
        auto e = d.Decode();
        if (e == lumeno::platform::MovieDecoder::Event::End) break;
        ASSERT_NE(e, lumeno::platform::MovieDecoder::Event::Error) << d.LastError();
        if (e == lumeno::platform::MovieDecoder::Event::Picture) {
            ++pictures;
            EXPECT_GT(d.PictureTime(), lastTime);
            lastTime = d.PictureTime();
            if (first.empty()) first = d.Picture();
        }
        d.TakeSound(&sound);
    }
    EXPECT_EQ(pictures, 25);
    EXPECT_NEAR(lastTime, 0.96, 0.05);
    // About one second of 44.1 kHz stereo (the default rate), loud (the tone's amplitude is 12000).
    EXPECT_NEAR(static_cast<double>(sound.size()), 176400, 176400 * 0.1);
    std::vector<int16_t> s(sound.size() / 2);
    std::memcpy(s.data(), sound.data(), s.size() * 2);
    EXPECT_GT(lumeno::testing::Rms(s, 0, s.size() / 2, 0), 5000);
    // Scaled to 1024x600, opaque: the first bar white, the second yellow (red and green, no blue).
    ASSERT_EQ(first.size(), 1024u * 600);
    uint32_t white = first[300 * 1024 + 40], yellow = first[300 * 1024 + 128 + 40];
    EXPECT_EQ(white >> 24, 0xFFu);
    EXPECT_GT(Channel(white, 16), 200u);
    EXPECT_GT(Channel(white, 0), 200u);
    EXPECT_GT(Channel(yellow, 16), 150u);
    EXPECT_GT(Channel(yellow, 8), 150u);
    EXPECT_LT(Channel(yellow, 0), 80u);
    fs::remove(path);
}

TEST(MovieDecoder, RefusesWhatItCannotDecode) {
    std::string path = fs::temp_directory_path() / ("lumeno-bad-" + std::to_string(getpid()) + ".mpg");
    WriteBytes(path, std::vector<uint8_t>(4000, 0x5A));
    lumeno::platform::MovieDecoder d;
    std::string why;
    EXPECT_FALSE(d.Open(path, 1024, 600, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(d.Open(path + ".missing", 1024, 600, &why));
    EXPECT_EQ(d.Decode(), lumeno::platform::MovieDecoder::Event::End);
    fs::remove(path);
}

class MovieTest : public SoundTest {
protected:
    void WriteMovie(const std::string& name, int frames = 25) {
        std::string why;
        ASSERT_TRUE(lumeno::platform::WriteTestMovie(name, 160, 120, frames, 600, &why)) << why;
    }
    // Runs a script while a click arrives at pump pass `clickAt` (0: never); returns the frames shown.
    uint64_t RunWithClick(const std::string& body, int clickAt) {
        int passes = 0;
        lumeno::Engine().processMessages = [&] {
            if (++passes == clickAt) lumeno::InputPress(lumeno::InDecide, true);
        };
        uint64_t before = lumeno::platform::FrameNumber();
        EXPECT_TRUE(Load(body));
        EXPECT_TRUE(RunToEnd());
        lumeno::Engine().processMessages = nullptr;
        return lumeno::platform::FrameNumber() - before;
    }
};

TEST_F(MovieTest, PlaysToTheEndWithItsSoundAndStopsTheMusic) {
    WriteMovie("clip.mpg");
    WriteWave("music", Segments({{4.0, 3000}}));
    ASSERT_TRUE(Load("bgm1 music\n"));
    ASSERT_TRUE(RunToEnd());
    Frames(30);
    ASSERT_TRUE(Slot(lumeno::sound::kMusic).IsPlaying());
    uint64_t frames = RunWithClick("movie clip\n", 0);
    // one second is 62.5 passes of 16 ms; the end is seen on the pass after the last sound (to one pass)
    EXPECT_NEAR(static_cast<double>(frames), 64, 1);
    EXPECT_TRUE(lumeno::Engine().movieEnded);
    EXPECT_FALSE(lumeno::Engine().moviePlaying);
    EXPECT_FALSE(Slot(lumeno::sound::kMusic).IsLoaded());
    EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + lumeno::state::kMusicName), "");
    EXPECT_EQ(reports.size(), 0u);
    auto levels = MixLevels(100);
    // Half a second of the music alone (peak 3000 at level 100), then the movie's louder tone.
    ASSERT_GE(levels.size(), 14u);
    double music = Mean(levels, 0, 4), movie = Mean(levels, 7, 13);
    EXPECT_GT(music, 500);
    EXPECT_GT(movie, 3 * music);
}

TEST_F(MovieTest, ClickSkipsAndNamesGetTheirExtension) {
    WriteMovie("clip.mpg", 100);
    WriteMovie("other.mpeg", 100);
    struct Case {
        const char* line;
        int clickAt;
        double frames;
        double tolerance;
    } cases[] = {{"movie clip", 10, 9, 0}, {"movie other.mpeg", 20, 19, 0}, {"movie clip", 0, 252, 1}};
    // A click on pass n ends the movie before that pass presents; unclicked, four seconds are 250
    // passes and the end is seen after the last sound.
    for (auto& c : cases) {
        uint64_t frames = RunWithClick(std::string(c.line) + "\n", c.clickAt);
        EXPECT_NEAR(static_cast<double>(frames), c.frames, c.tolerance) << c.line;
        EXPECT_EQ(lumeno::InputEvents, 0u);
    }
}

TEST_F(MovieTest, SettingsAndUndecodableFiles) {
    WriteMovie("clip.mpg");
    WriteBytes("bad.mpg", std::vector<uint8_t>(3000, 0x33));
    WriteWave("music", Segments({{2.0, 3000}}));
    // Movie/Play 0: only the name is read; the music goes on.
    lumeno::Settings().Movie.Play = 0;
    ASSERT_TRUE(Load("bgm1 music\n"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(RunWithClick("movie clip\n", 0), 0u);
    EXPECT_TRUE(Slot(lumeno::sound::kMusic).IsPlaying());
    // A file that cannot be decoded: the player waits for a click without a report.
    lumeno::Settings().Movie.Play = 1;
    EXPECT_EQ(RunWithClick("movie bad\n", 30), 29u);
    EXPECT_EQ(reports.size(), 0u);
    // The second setting reports the failure at once with its number.
    lumeno::Settings().Movie.Play = 2;
    EXPECT_EQ(RunWithClick("movie bad\n", 30), 0u);
    ASSERT_EQ(Reported("ＭＣＩエラー"), 1);
    EXPECT_NE(reports[0].find("MCIError (11219)"), std::string::npos) << reports[0];
    // A missing movie is skipped silently.
    EXPECT_EQ(RunWithClick("movie nothing\n", 0), 0u);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(MovieTest, MidiPlaysThroughTheMixer) {
    LUMENO_NEED_TOOL(!lumeno::platform::FindSoundFont("").empty(), "a General MIDI soundfont");
    WriteBytes("song.mid", MidiSong(4));
    ASSERT_TRUE(Load("midi song\nmidi nosuch\n"));
    Frames(30);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Reported("ファイルが存在しない"), 1);
    Frames(220);
    auto levels = MixLevels(100);
    ASSERT_GE(levels.size(), 38u);
    EXPECT_LT(Mean(levels, 0, 4), 50);    // silence before the song
    EXPECT_GT(Mean(levels, 6, 20), 200);  // the piano afterwards
    // The song is two seconds long: a second later all is silent again.
    EXPECT_LT(Mean(levels, levels.size() - 3, levels.size()), 50);
}

// A movie and then a song, as the demo plays them: once each has ended, the process holds no more
// threads, decoder libraries or memory than before it.
TEST_F(MovieTest, AMovieAndASongLeaveNothingBehindOnceEnded) {
    LUMENO_NEED_TOOL(!lumeno::platform::FindSoundFont("").empty(), "a General MIDI soundfont");
    WriteMovie("clip.mpg");
    WriteBytes("song.mid", MidiSong(4));
    const int threads = ThreadCount();
    const size_t bytes = AllocatedBytes();
    RunWithClick("movie clip\n", 0);
    ASSERT_TRUE(lumeno::Engine().movieEnded);
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_FALSE(Mapped("libavcodec"));
    EXPECT_LT(AllocatedBytes(), bytes + 256 * 1024) << "before " << bytes;
    ASSERT_TRUE(Load("midi song\n"));
    ASSERT_TRUE(RunToEnd());
    Frames(350);  // the song is two seconds long and its sound is written two seconds ahead
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_LT(AllocatedBytes(), bytes + 256 * 1024) << "before " << bytes;
}

TEST(DateText, EscapesBecomeFullWidthDigits) {
    std::tm t{};
    t.tm_year = 2010 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 8;
    struct Case {
        const char* format;
        const char* text;
    } cases[] = {{"%y年%m月%d日", "２０１０年３月５日"},
                 {"%h:%n:%s", "０９:０７:０８"},
                 {"%Y/%M/%D %H", "２０１０/３/５ ０９"},
                 {"[%x%q]", "[]"},
                 {"100%", "100%"},
                 {"% y", "% y"},
                 {"日付", "日付"}};
    for (auto& c : cases) {
        std::string got = lumeno::misc::DateText(lumeno::platform::ToCp932(c.format), t);
        EXPECT_EQ(lumeno::platform::ToUtf8(got), c.text) << c.format;
    }
}

TEST_F(SoundTest, DateDispWaitsForAClick) {
    std::tm fixed{};
    fixed.tm_year = 110;
    lumeno::misc::LocalTimeSource() = [fixed] { return fixed; };
    int passes = 0;
    lumeno::Engine().processMessages = [&] {
        if (++passes == 12) lumeno::InputPress(lumeno::InDecide, true);
    };
    uint64_t before = lumeno::platform::FrameNumber();
    ASSERT_TRUE(Load("date_disp 10 20 %y\ndate_disp2 10 20 %y\n"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_NEAR(static_cast<double>(lumeno::platform::FrameNumber() - before), 12, 1);
    EXPECT_EQ(lumeno::InputEvents, 0u);
    lumeno::Engine().processMessages = nullptr;
}
