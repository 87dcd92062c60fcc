// lumeno-build as an author runs it: a source folder made here becomes a game the engine plays.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/common/gameconfig.h"
#include "engine/resources/archive.h"
#include "engine/resources/unpack.h"
#include "platform/encoding.h"
#include "tests/authoring/authoring_support.h"
#include "tests/support/machine_tools.h"
#include "tools/lib/source_convert.h"

namespace fs = std::filesystem;
using namespace lumeno::testing;

namespace {

// A tiny game as an author writes it: UTF-8 with LF line ends, a PNG background, a half-transparent
// PNG character, a sound (Ogg Vorbis from the machine's encoder when there is one, else PCM WAVE),
// and the game's own keys in game.cfg.
fs::path MakeSource(const fs::path& root, bool* ogg) {
    fs::path src = root / "src";
    WriteText(src / "scr" / "_Open.txt",
              "; はじめてのゲーム\n"
              "window 0 81 393 862 207 40 32 26 3 NULL 0 0\n"
              "set_read_mode 1\n"
              "bg1 bg01\n"
              "sp1 ch\n"
              "se2 chime\n"
              "こんにちは、世界。\n"
              "ret\n");
    EXPECT_TRUE(WritePng(src / "cg" / "bg01.png", 1024, 600, 0xFF0000FF));
    EXPECT_TRUE(WritePng(src / "cg" / "ch.png", 64, 48, 0x80FF0000));
    WriteText(src / "game.cfg", "ArchiveKey = \"Mygame1\"\nPsdHeadKey = \"my picture key\"\n");
    std::vector<uint8_t> pcm = lumeno::pack::BuildPcmWave(Tone(1.0, 440, 12000));
    fs::path wav = root / "chime.wav";
    EXPECT_TRUE(lumeno::pack::WriteWholeFile(wav.string(), pcm));
    *ogg = HaveProgram("oggenc") && RunQuiet({"oggenc", "-Q", wav.string(), "-o", (src / "wav" / "chime.ogg").string()});
    if (!*ogg) fs::copy_file(wav, src / "wav" / "chime.wav");
    return src;
}

}  // namespace

// The built folder plays: no report but the end of the script, the picture and the transparent
// character in the frame, the sound in the mixed output; the archives use the game's own keys.
TEST(BuildTool, SourceFolderBecomesAPlayableGame) {
    fs::path root = FreshDir("build_play");
    bool ogg = false;
    fs::path src = MakeSource(root, &ogg);
    fs::path game = root / "game";
    ToolResult b = RunTool("lumeno-build", {"--scramble-scripts", src.string(), game.string()});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_TRUE(fs::exists(game / "game.cfg"));
    Archive scr;  // the script is stored scrambled, with the game's key
    const std::vector<uint8_t> gameKey = {'M', 'y', 'g', 'a', 'm', 'e', '1'};
    ASSERT_TRUE(scr.Open((game / "scr.dat").c_str(), std::span<const uint8_t>(gameKey)));
    std::vector<uint8_t> open;
    ASSERT_TRUE(scr.Read("scr\\_Open.scr", &open));
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(open[0], 'X');
    // Not readable with the built-in key: the game's own key scrambled the table.
    ASSERT_NE(lumeno::ArchiveKey(), (std::vector<uint8_t>{'M', 'y', 'g', 'a', 'm', 'e', '1'}));
    EXPECT_NE(RunTool("lumeno-pack", {"list", (game / "scr.dat").string()}).exitCode, 0);
    ToolResult list = RunTool("lumeno-pack", {"list", "--config", (src / "game.cfg").string(), (game / "wav.dat").string(), "--plain"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("chime.wav"), std::string::npos) << list.out;

    fs::create_directories(game / "run");
    auto r = RunEngine(game, {"--until-end", "--seconds", "30", "--dump-frames", (game / "frames").string(),
                              "--dump-every", "30", "--audio-out", (game / "out.wav").string()},
                       "100 click 500 300\n");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(Count(r.log, "\n"), 1u) << r.log;
    EXPECT_NE(r.log.find("最後まで実行しました"), std::string::npos) << r.log;
    fs::path frame = game / "frames" / "frame000060.bmp";
    ASSERT_TRUE(fs::exists(frame));
    EXPECT_EQ(FramePixel(frame, 600, 100), 0x0000FFu);  // the background
    uint32_t ch = FramePixel(frame, 10, 10);           // half red over blue
    EXPECT_NEAR(int(ch >> 16), 0x80, 3);
    EXPECT_EQ(int(ch >> 8 & 0xFF), 0);
    EXPECT_NEAR(int(ch & 0xFF), 0x7F, 3);
    EXPECT_GT(PeakLevel(game / "out.wav"), 4000) << (ogg ? "Ogg source" : "WAVE source");
}

// One message per file that cannot be converted, naming the file and the reason; the exit code tells
// the build failed, and no game folder is written (a game made of some of its sources would play
// with holes).
TEST(BuildTool, EachBadFileIsReportedOnceWithItsReason) {
    fs::path root = FreshDir("build_bad");
    fs::path src = root / "src";
    WriteText(src / "scr" / "_Open.txt", "wait 1\n");
    WriteText(src / "scr" / "latin1.txt", std::string("caf\xE9\n"));
    WriteText(src / "scr" / "emoji.txt", "wait 1\n\xF0\x9F\x98\x80\n");
    WriteText(src / "scr" / "notes.doc", "x");
    WriteText(src / "cg" / "broken.png", "not a png");
    WriteText(src / "cg" / "a_name_far_too_long_for_entry.png", "");
    ASSERT_TRUE(WritePng(src / "cg" / "a_name_far_too_long_for_archive.png", 4, 4, 0xFF102030));
    WriteText(src / "wav" / "song.mp3", "ID3");
    WriteText(src / "wav" / "fake.wav", "RIFF\x04\0\0\0WAVE");
    ASSERT_TRUE(lumeno::pack::WriteWholeFile((src / "wav" / "ok.wav").string(),
                                             lumeno::pack::BuildPcmWave(Tone(0.1, 440, 1000))));
    ToolResult b = RunTool("lumeno-build", {src.string(), (root / "game").string()});
    EXPECT_EQ(b.exitCode, 1);
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"latin1.txt", "line 1: the text is neither UTF-8 nor Shift-JIS"},
        {"emoji.txt", "line 2: a character has no Shift-JIS (CP932) form"},
        {"notes.doc", "not a script"},
        {"broken.png", "cannot read the PNG"},
        {"a_name_far_too_long_for_archive.png", "longer than"},
        {"song.mp3", "cannot decode the MP3 file"},
        {"fake.wav", "not a RIFF WAVE file"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Count(b.err, c.file), 1u) << c.file << "\n" << b.err;
        size_t at = b.err.find(c.file);
        if (at != std::string::npos)
            EXPECT_NE(b.err.substr(at, b.err.find('\n', at) - at).find(c.reason), std::string::npos) << b.err;
    }
    EXPECT_NE(b.err.find("8 source(s) could not be converted"), std::string::npos) << b.err;
    EXPECT_FALSE(fs::exists(root / "game"));
}

// Every way an author saves a script gives the same engine script: marker, CP932, CR LF.
TEST(BuildTool, ScriptSourcesOfAnyEncodingAndLineEndsConvertAlike) {
    const std::string body = "; 最初\r\nwait 1\r\nこんにちは\r\n";
    std::vector<uint8_t> expected = {'N'};
    std::string sj = lumeno::platform::ToCp932(body);
    expected.insert(expected.end(), sj.begin(), sj.end());
    const std::string utf8Lf = "; 最初\nwait 1\nこんにちは\n";
    const std::string variants[] = {
        utf8Lf,
        body,
        "\xEF\xBB\xBF" + utf8Lf,                                     // with a byte-order mark
        "; 最初\rwait 1\rこんにちは\r",                              // old Mac line ends
        lumeno::platform::ToCp932(utf8Lf),                           // Shift-JIS, LF
    };
    for (const auto& v : variants) {
        std::vector<uint8_t> out;
        std::string why;
        ASSERT_TRUE(lumeno::tools::ConvertScriptSource(std::span(reinterpret_cast<const uint8_t*>(v.data()), v.size()),
                                                       &out, &why))
            << why;
        EXPECT_EQ(out, expected) << v;
    }
}

// Sounds: an Ogg file becomes a Vorbis WAVE whose sample count matches; FLAC is decoded and encoded
// alike (each where the machine has the encoder that makes its source; CI has both).
TEST(BuildTool, CompressedSoundsBecomeVorbisWaves) {
    fs::path root = FreshDir("build_sounds");
    fs::path wav = root / "tone.wav";
    ASSERT_TRUE(lumeno::pack::WriteWholeFile(wav.string(), lumeno::pack::BuildPcmWave(Tone(0.5, 440, 8000))));
    const bool oggenc = HaveProgram("oggenc"), ffmpeg = HaveProgram("ffmpeg");
    LUMENO_NEED_TOOL(oggenc || ffmpeg, "an Ogg or FLAC encoder (oggenc or ffmpeg)");
    // CI has both, so there neither format goes unchecked
    if (OnCi()) ASSERT_TRUE(oggenc && ffmpeg) << "oggenc or ffmpeg is missing (scripts/setup-packages)";
    std::vector<fs::path> sources;
    if (oggenc) {
        ASSERT_TRUE(RunQuiet({"oggenc", "-Q", wav.string(), "-o", (root / "t.ogg").string()}));
        sources.push_back(root / "t.ogg");
    }
    if (ffmpeg) {
        ASSERT_TRUE(RunQuiet({"ffmpeg", "-loglevel", "error", "-i", wav.string(), (root / "t.flac").string()}));
        sources.push_back(root / "t.flac");
    }
    for (const auto& s : sources) {
        std::vector<uint8_t> out;
        std::string why;
        ASSERT_TRUE(lumeno::tools::ConvertSound(s.string(), 0.4f, &out, &why)) << s << ": " << why;
        ASSERT_GE(out.size(), 44u);
        EXPECT_EQ(out[20] | out[21] << 8, 0x6751) << s;  // the format tag
        std::string text(out.begin(), out.end());
        size_t fact = text.find("fact");
        ASSERT_NE(fact, std::string::npos) << s;
        uint32_t frames;
        std::memcpy(&frames, text.data() + fact + 8, 4);
        EXPECT_EQ(frames, 22050u) << s;
    }
}

// MP3 and Opus sources are decoded through FFmpeg and stored as Vorbis WAVEs at their own rate, and
// the build says what it converted (where the machine's ffmpeg can make the sources).
TEST(BuildTool, Mp3AndOpusSoundsBecomeVorbisWaves) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "no ffmpeg to make MP3 and Opus sources";
    fs::path root = FreshDir("build_mp3");
    fs::path src = root / "src";
    WriteText(src / "scr" / "_Open.txt", "wait 1\ntitle\n");
    fs::path wav = root / "tone.wav";
    ASSERT_TRUE(lumeno::pack::WriteWholeFile(wav.string(), lumeno::pack::BuildPcmWave(Tone(1.0, 440, 8000))));
    fs::create_directories(src / "wav");
    ASSERT_TRUE(RunQuiet({"ffmpeg", "-loglevel", "error", "-i", wav.string(), "-ar", "22050", "-ac", "1",
                          (src / "wav" / "low.mp3").string()}));
    ASSERT_TRUE(RunQuiet({"ffmpeg", "-loglevel", "error", "-i", wav.string(), "-c:a", "libopus",
                          (src / "wav" / "voice.opus").string()}));
    ToolResult b = RunTool("lumeno-build", {"--loose", src.string(), (root / "game").string()});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    const struct {
        const char* name;
        const char* note;
        uint32_t rate, frames;
    } cases[] = {{"low", "low.mp3: decoded from MP3 (22050 Hz, 1 channel(s))", 22050, 22050},
                 {"voice", "voice.opus: decoded from Opus (48000 Hz, 2 channel(s))", 48000, 48000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(b.out.find(c.note), std::string::npos) << b.out;
        std::string out = ReadText(root / "game" / "wav" / (std::string(c.name) + ".wav"));
        ASSERT_GE(out.size(), 44u);
        EXPECT_EQ(uint8_t(out[20]) | uint8_t(out[21]) << 8, 0x6751);
        uint32_t rate, frames;
        std::memcpy(&rate, out.data() + 24, 4);
        EXPECT_EQ(rate, c.rate);
        size_t fact = out.find("fact");
        ASSERT_NE(fact, std::string::npos);
        std::memcpy(&frames, out.data() + fact + 8, 4);
        // a second of sound, give or take the encoder's padding
        EXPECT_NEAR(double(frames), double(c.frames), c.frames * 0.1);
    }
}

// --config names the game's keys the same way for every tool: the picture tool scrambles heads with
// the game's PsdHeadKey, the archive tool tables with its ArchiveKey.
TEST(BuildTool, EveryToolTakesTheGameKeysFromConfig) {
    fs::path root = FreshDir("tool_keys");
    WriteText(root / "game.cfg", "ArchiveKey = \"Key0007\"\nPsdHeadKey = \"picture key\"\n");
    ASSERT_TRUE(WritePng(root / "a.png", 8, 8, 0x80FF0000));
    ToolResult r = RunTool("lumeno-psd", {"create", "--scramble", "--config", (root / "game.cfg").string(),
                                          (root / "a.psd").string(), (root / "a.png").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<uint8_t> psd;
    ASSERT_TRUE(lumeno::pack::ReadWholeFile((root / "a.psd").string(), &psd));
    lumeno::ScrambleHead(psd.data(), psd.size(), "picture key");
    EXPECT_EQ(std::string(psd.begin(), psd.begin() + 4), "8BPS");

    r = RunTool("lumeno-pack", {"create", "--config", (root / "game.cfg").string(), (root / "cg.dat").string(),
                                (root / "a.psd").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Archive arc;
    const std::vector<uint8_t> key = {'K', 'e', 'y', '0', '0', '0', '7'};
    ASSERT_TRUE(arc.Open((root / "cg.dat").c_str(), std::span<const uint8_t>(key)));
    EXPECT_TRUE(arc.Find("cg\\a.psd"));
}

// A command-line mistake is one line saying what, and one line pointing to --help; --help itself
// prints the usage and succeeds.
TEST(BuildTool, EveryToolsMistakeIsOneLineAndAPointerToHelp) {
    const struct {
        const char* tool;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"lumeno-build", {"--bogus", "a", "b"}, "unknown option \"--bogus\""},
        {"lumeno-build", {"only-one"}, "give the source folder and the game folder"},
        {"lumeno-psd", {"paint"}, "unknown command \"paint\""},
        {"lumeno-psd", {"info"}, "\"info\" takes one file"},
        {"lumeno-pack", {"list", "--key"}, "--key needs a value"},
        {"lumeno-pack", {"list"}, "wrong number of files for \"list\""},
        {"lumeno-wav", {"--synth", "music"}, "--synth writes one file"},
        {"lumeno-lint", {}, "give the game or source folder to check"},
        {"lumeno-lint", {"a", "b"}, "give one folder, not 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.says);
        ToolResult r = RunTool(c.tool, c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.rfind(std::string(c.tool) + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string("\nTry '") + c.tool + " --help' for the usage.\n"), std::string::npos)
            << r.err;
        EXPECT_EQ(Count(r.err, "\n"), 2u) << r.err;
        EXPECT_EQ(r.err.find("usage:"), std::string::npos) << r.err;
    }
    for (const char* tool : {"lumeno-build", "lumeno-psd", "lumeno-pack", "lumeno-wav", "lumeno-lint"}) {
        ToolResult r = RunTool(tool, {"--help"});
        EXPECT_EQ(r.exitCode, 0) << tool;
        EXPECT_EQ(r.out.rfind("usage: ", 0), 0u) << tool << "\n" << r.out;
    }
}

// A link planted under an output's temporary name is removed, never written through: each tool's
// output is made new beside its name and renamed over it, and the link's victim stays as it was.
TEST(BuildTool, APlantedTemporaryLinkIsNeverWrittenThrough) {
    fs::path root = FreshDir("planted_tmp");
    bool ogg = false;
    fs::path src = MakeSource(root, &ogg);
    WriteText(root / "s.scr", "Nbg1 bg01\r\n");
    ASSERT_TRUE(WritePng(root / "a.png", 8, 8, 0x80FF0000));
    ASSERT_EQ(RunTool("lumeno-psd", {"create", (root / "a.psd").string(), (root / "a.png").string()}).exitCode, 0);
    ASSERT_EQ(RunTool("lumeno-pack", {"create", (root / "a.dat").string(), (root / "a.psd").string()}).exitCode, 0);
    struct Case {
        const char* name;
        std::string tool;
        std::vector<std::string> args;
        fs::path output;
    } cases[] = {
        {"build", "lumeno-build", {src.string(), (root / "game").string()}, root / "game" / "scr.dat"},
        {"pack create", "lumeno-pack", {"create", (root / "b.dat").string(), (root / "a.psd").string()}, root / "b.dat"},
        {"pack extract", "lumeno-pack", {"extract", (root / "a.dat").string(), (root / "out").string()}, root / "out" / "a.psd"},
        {"scramble-script", "lumeno-pack", {"scramble-script", (root / "s.scr").string(), (root / "x.scr").string()},
         root / "x.scr"},
        {"psd", "lumeno-psd", {"create", (root / "c.psd").string(), (root / "a.png").string()}, root / "c.psd"},
        {"wav", "lumeno-wav", {"--pcm", (root / "chime.wav").string(), (root / "d.wav").string()}, root / "d.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path victim = root / (std::string(c.name) + ".victim");
        WriteText(victim, "keep me");
        fs::create_directories(c.output.parent_path());
        fs::create_symlink(victim, c.output.string() + ".tmp");
        ToolResult r = RunTool(c.tool, c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadText(victim), "keep me");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.output)));
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.output.string() + ".tmp")));
    }
}

// A FIFO among the sources or a game's loose files is refused as "cannot read", not waited on.
TEST(BuildTool, AFifoAmongTheFilesEndsTheToolInsteadOfHangingIt) {
    fs::path root = FreshDir("tool_fifo");
    bool ogg = false;
    fs::path src = MakeSource(root, &ogg);
    ASSERT_TRUE(RunQuiet({"mkfifo", (src / "cg" / "pipe.png").string()}));
    fs::create_directories(root / "game" / "scr");
    ASSERT_TRUE(RunQuiet({"mkfifo", (root / "game" / "scr" / "pipe.scr").string()}));
    const std::string bin = std::string(LUMENO_BIN_DIR) + "/";
    // (timeout answers 124 when it had to stop the tool)
    for (const std::string& command :
         {bin + "lumeno-build '" + src.string() + "' '" + (root / "built").string() + "'",
          bin + "lumeno-lint '" + (root / "game").string() + "'"}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(RunQuiet({"sh", "-c", "timeout 60 " + command + " >/dev/null 2>&1; test $? -ne 124"}));
    }
}
