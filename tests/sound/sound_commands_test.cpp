// Music, effect and voice commands against the real mixer on the virtual clock.
#include <cmath>

#include "engine/common/gameconfig.h"
#include "engine/render/display_device.h"
#include "tests/sound/sound_fixture.h"

using lumeno::sound::kAdult;
using lumeno::sound::kEffect;
using lumeno::sound::kEffectLoop;
using lumeno::sound::kMusic;
using lumeno::sound::kVoice0;

using lumeno::testing::Mean;

namespace {

// Index of the first window louder than `threshold`.
size_t Onset(const std::vector<double>& v, double threshold) {
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] > threshold) return i;
    return v.size();
}

}  // namespace

TEST_F(SoundTest, StartPositionsInBytes) {
    struct Case {
        const char* text;
        int32_t bytes;
    } cases[] = {{"2.5", 441000}, {"2", 352800}, {"0", 0}, {"0.25", 44100}, {"1+1", 352800}};
    ASSERT_TRUE(Load(""));
    for (auto& c : cases) EXPECT_EQ(lumeno::sound::StartPositionBytes(cs, c.text), c.bytes) << c.text;
}

// The track is silent for two and a half seconds and loud afterwards: a start at 2.5 s is loud at
// once, a start at 2 s half a second later.
TEST_F(SoundTest, MusicStartsAtItsStartPosition) {
    WriteWave("m", Segments({{2.5, 0}, {2.0, 8000}}));
    for (auto [start, expectMs] : {std::pair{"2.5", 0}, std::pair{"2", 500}}) {
        Restart();
        ASSERT_TRUE(Load(std::string("bgm1_ex m ") + start + "\n"));
        ASSERT_TRUE(RunToEnd());
        Frames(60);
        auto levels = MixLevels(20);
        size_t onsetMs = Onset(levels, 500) * 20;
        EXPECT_EQ(onsetMs, size_t(expectMs)) << start;
    }
}

// One second of quiet then one second of loud. With its loop point at the loud half the track never
// gets quiet again; without an entry it restarts from the beginning.
TEST_F(SoundTest, LoopPointRestart) {
    WriteWave("track", Segments({{1.0, 1500}, {1.0, 9000}}));
    for (bool withEntry : {true, false}) {
        Restart();
        std::string body = withEntry ? "bgm_loop_set 1 TRACK 0x2B110\nbgm3 track\n" : "bgm3 track\n";
        ASSERT_TRUE(Load(body));
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(reports.size(), 0u) << (reports.empty() ? "" : reports[0]);
        Frames(60 * 4);
        auto levels = MixLevels(100);
        ASSERT_GE(levels.size(), 38u);
        double quiet = Mean(levels, 2, 8), loud = Mean(levels, 12, 18);
        ASSERT_GT(loud, quiet * 3);
        // Seconds 2-4: the loop point keeps it loud; a restart from 0 brings the quiet part back.
        double later = std::min(Mean(levels, 22, 28), Mean(levels, 32, 38));
        if (withEntry) EXPECT_GT(later, loud * 0.8);
        else EXPECT_LT(later, quiet * 1.5);
    }
}

// BgmDownRate 2: the music plays at level 20 of 100 while a voice speaks and comes back by 3 per frame.
TEST_F(SoundTest, MusicDucksUnderVoiceAndRises) {
    lumeno::Settings().Bgm.BgmDownRate = 2;
    WriteWave("music", Segments({{8.0, 8000}}));
    WriteWave("v01", Segments({{1.0, 0}}));  // a silent voice: the mix is the music alone
    ASSERT_TRUE(Load("bgm1 music\n"));
    ASSERT_TRUE(RunToEnd());
    Frames(60);
    ASSERT_TRUE(Load("vo v01\n"));
    ASSERT_TRUE(RunToEnd());
    int duckedFrames = 0;
    while (Slot(kVoice0).IsPlaying() && duckedFrames < 200) {
        Frames(1);
        ++duckedFrames;
        if (Slot(kVoice0).IsPlaying()) {
            EXPECT_EQ(Slot(kMusic).GetVolume(), 20);
        }
    }
    EXPECT_GT(duckedFrames, 50);
    int rise = 0;
    while (Slot(kMusic).GetVolume() < 100 && rise < 100) {
        Frames(1);
        ++rise;
    }
    EXPECT_NEAR(rise, 27, 1);
    Frames(30);
    auto levels = MixLevels(100);
    // Before the voice (0.2-0.9 s) against the middle of the voice (1.3-1.8 s).
    double full = Mean(levels, 2, 9), ducked = Mean(levels, 13, 18);
    // Level 20 is -21.72 dB, level 100 -8.08 dB: a gain ratio of 0.208.
    EXPECT_NEAR(ducked / full, 0.208, 0.208 * 0.02);
    EXPECT_NEAR(Mean(levels, levels.size() - 3, levels.size()) / full, 1.0, 0.02);
}

TEST_F(SoundTest, VoiceListFillsChannelsTogether) {
    for (auto name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}) WriteWave(name, Segments({{1.0, 100}}));
    struct Case {
        const char* voiceList;
        int channels;
    } cases[] = {{"a:b:c", 3}, {"a:b:c:d:e:f:g:h:i:j:k", 10}, {"a:missing:c", 2}};
    for (auto& c : cases) {
        for (int k = 0; k < 10; ++k) Slot(kVoice0 + k).Release();
        ASSERT_TRUE(Load(std::string("vo ") + c.voiceList + "\n"));
        ASSERT_TRUE(RunToEnd());
        int playing = 0;
        for (int k = 0; k < 10; ++k) playing += Slot(kVoice0 + k).IsPlaying();
        EXPECT_EQ(playing, c.channels) << c.voiceList;
        EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + lumeno::state::kVoiceName), c.voiceList);
        if (c.channels == 10) {
            EXPECT_STREQ(Slot(kVoice0 + 9).GetName(), "wav\\j.wav");
        }
    }
    EXPECT_EQ(reports.size(), 0u) << (reports.empty() ? "" : reports[0]);  // missing voices are skipped silently
}

TEST_F(SoundTest, GivenNameChoosesTheVariant) {
    WriteWave("v1", Segments({{0.5, 100}}));
    WriteWave("v1-2", Segments({{0.5, 100}}));
    WriteWave("v2", Segments({{0.5, 100}}));
    struct Case {
        const char* given;
        const char* voice;
        const char* file;
    } cases[] = {{"太郎", "v1", "wav\\v1-2.wav"}, {"", "v1", "wav\\v1.wav"}, {"太郎", "v2", "wav\\v2.wav"}};
    for (auto& c : cases) {
        lumeno::Settings().User.Name = Sj(c.given);
        ASSERT_TRUE(Load(std::string("vo2 ") + c.voice + "\n"));
        ASSERT_TRUE(RunToEnd());
        EXPECT_STREQ(Slot(kVoice0).GetName(), c.file) << c.given << " " << c.voice;
    }
}

TEST_F(SoundTest, VoiceGroupVolumes) {
    lumeno::GameCfg().LoadFromText("VoiceGroup0 = Hiyori | HIY | hiy0001\nVoiceGroup1 = Others | \n");
    lumeno::sound::LoadSoundTables();
    EXPECT_EQ(lumeno::Settings().charaCount, 2);
    WriteWave("hiy_01", Segments({{0.5, 100}}));
    WriteWave("zzz_01", Segments({{0.5, 100}}));
    auto& s = lumeno::Settings();
    s.Volume.Voice = 200;
    s.CharaVolume[0] = 128;
    s.CharaVolume[1] = 255;
    ASSERT_TRUE(Load("vo HIY_01:zzz_01\n"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Slot(kVoice0).GetVolume(), 200 * 128 >> 8);
    EXPECT_EQ(Slot(kVoice0 + 1).GetVolume(), 200 * 255 >> 8);
    // A group switched off plays nothing, so the other voice takes the first channel.
    s.CharaVoice[0] = false;
    ASSERT_TRUE(Load("vo hiy_01:zzz_01\n"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_STREQ(Slot(kVoice0).GetName(), "wav\\zzz_01.wav");
    EXPECT_FALSE(Slot(kVoice0 + 1).IsPlaying());
    lumeno::GameCfg().Clear();
}

TEST_F(SoundTest, ReadUnitsOfVoiceCommands) {
    WriteWave("a", Segments({{0.2, 100}}));
    // vo_sel 3 takes units 1-4 (itself and its three choices).
    ASSERT_TRUE(Load("\nvo a\nvo_sel 3\nvo a\nvox a\nvol a\n"));
    std::vector<int32_t> units;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(cs.Step());
        units.push_back(state.GetI32(lumeno::state::kReadUnit));
    }
    // vol is not a unit of its own: it resolves to the first unit.
    EXPECT_EQ(units, (std::vector<int32_t>{0, 1, 5, 6, 0}));
    // vo_sel clears the voice record.
    ASSERT_TRUE(Load("vo a\nvo_sel 1\n"));
    ASSERT_TRUE(cs.Step());
    EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + lumeno::state::kVoiceName), "a");
    ASSERT_TRUE(cs.Step());
    EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + lumeno::state::kVoiceName), "");
    // With the read-suspend byte every unit is 0.
    ASSERT_TRUE(Load("vo a\nvo a\n"));
    state.PutU8(lumeno::state::kReadSuspend, 1);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(state.GetI32(lumeno::state::kReadUnit), 0);
}

TEST_F(SoundTest, MoreThan4096UnitsReportOnce) {
    std::string body;
    for (int i = 0; i < 4098; ++i) body += "vo a\n";
    ASSERT_TRUE(Load(body));
    ASSERT_TRUE(RunToEnd(20000));
    EXPECT_EQ(Reported("vo が１スクリプト中の制限 4096 を越えました"), 1);
    EXPECT_EQ(state.GetI32(lumeno::state::kReadUnit), 0);
}

TEST_F(SoundTest, VoiceListLongerThan63Bytes) {
    WriteWave("a", Segments({{0.2, 100}}));
    std::string longList(64, 'a');
    ASSERT_TRUE(Load("vo a\nvo " + longList + "\nvo " + std::string(63, 'a') + "\n"));
    ASSERT_TRUE(cs.Step());
    ASSERT_TRUE(cs.Step());
    EXPECT_EQ(Reported("音声ファイル名の長さは６３文字までです。"), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + lumeno::state::kVoiceName), "");
    ASSERT_TRUE(cs.Step());
    EXPECT_EQ(Reported("音声ファイル名の長さは６３文字までです。"), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.data() + lumeno::state::kVoiceName)),
              std::string(63, 'a'));
}

TEST_F(SoundTest, EffectsRecordAndForgetOneShots) {
    WriteWave("chime", Segments({{0.3, 100}}));
    WriteWave("rain", Segments({{0.3, 100}}));
    ASSERT_TRUE(Load("define ＳＥ chime\nse2 ＳＥ\nse_bgm1 rain\n"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(reports.size(), 0u) << (reports.empty() ? "" : reports[0]);
    EXPECT_STREQ(Slot(kEffect).GetName(), "wav\\chime.wav");
    EXPECT_TRUE(Slot(kEffectLoop).GetLoop());
    auto text = [&](size_t off) { return std::string(reinterpret_cast<const char*>(state.data() + off)); };
    EXPECT_EQ(text(lumeno::state::kSe1Name), "chime");
    EXPECT_EQ(state.GetI32(lumeno::state::kSe1Loop), 0);
    EXPECT_EQ(text(lumeno::state::kSe3Name), "rain");
    EXPECT_EQ(state.GetI32(lumeno::state::kSe3Loop), 1);
    state.ForgetOneShotEffects();
    EXPECT_EQ(text(lumeno::state::kSe1Name), "");
    EXPECT_EQ(text(lumeno::state::kSe3Name), "rain");
}

TEST_F(SoundTest, SoundCommandErrors) {
    WriteWave("chime", Segments({{0.3, 100}}));
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {{"se nosuch LOOP", "ファイルが存在しない"},
                 {"se chime ONCE", "パラメータが不正"},
                 {"bgm chime WRONG", "パラメータが不正"},
                 {"bgm_loop_set 21 chime 0", "パラメータが不正"},
                 {"bgm_loop_set 0 chime 0", "パラメータが不正"},
                 {"bgm1 nosuch", "ファイルが存在しない"}};
    for (auto& c : cases) {
        reports.clear();
        ASSERT_TRUE(Load(std::string(c.line) + "\n"));
        ASSERT_TRUE(RunToEnd()) << c.line;
        EXPECT_EQ(Reported(c.message), 1) << c.line;
        EXPECT_FALSE(Slot(kMusic).IsPlaying()) << c.line;
        EXPECT_FALSE(Slot(kEffect).IsPlaying()) << c.line;
    }
}

TEST_F(SoundTest, WaitsEndWithTheChannelOrAClick) {
    WriteWave("half", Segments({{0.5, 100}}));
    // se3 waits for its effect: half a second is 31.25 frames of 16 ms, so it ends on the 32nd.
    ASSERT_TRUE(Load("se3 half\n"));
    uint64_t before = lumeno::platform::FrameNumber();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(lumeno::platform::FrameNumber() - before, 32u);
    EXPECT_FALSE(Slot(kEffect).IsPlaying());
    // A click ends vo_wait at once and sets C; se_wait ignores it (ClickCancel off).
    int passes = 0;
    lumeno::Engine().processMessages = [&] {
        if (++passes == 5) lumeno::InputPress(lumeno::InDecide, true);
    };
    ASSERT_TRUE(Load("vo2 half\nvo_wait\n"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Slot(kVoice0).IsPlaying());
    EXPECT_EQ(state.VarOf('C'), 1);
    passes = 0;
    state.SetVarOf('C', 0);
    ASSERT_TRUE(Load("se2 half\nse_wait\n"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(Slot(kEffect).IsPlaying());
    EXPECT_EQ(state.VarOf('C'), 1);
    lumeno::Engine().processMessages = nullptr;
}

TEST_F(SoundTest, RestoreRebuildsChannels) {
    WriteWave("music", Segments({{1.0, 100}}));
    WriteWave("rain", Segments({{0.3, 100}}));
    ASSERT_TRUE(Load(""));
    lumeno::sound::RestoreMusic(cs, "music", true);
    lumeno::sound::RestoreEffect(cs, kAdult, "rain", true);
    EXPECT_TRUE(Slot(kMusic).IsPlaying());
    EXPECT_TRUE(lumeno::sound::State().loopMode);
    EXPECT_TRUE(Slot(kAdult).IsPlaying());
    EXPECT_TRUE(Slot(kAdult).GetLoop());
    EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + lumeno::state::kSe4Name), "rain");
    lumeno::sound::RestoreMusic(cs, "", false);
    EXPECT_FALSE(Slot(kMusic).IsPlaying());
    EXPECT_FALSE(lumeno::sound::State().loopMode);
    // From a loaded record: looping music and a looping effect come back, a stale one-shot does not.
    for (int n : {kMusic, kEffect, kAdult}) Slot(n).Release();
    state.PutText(lumeno::state::kMusicName, 64, "music");
    state.PutText(lumeno::state::kSe1Name, 64, "rain");
    state.PutI32(lumeno::state::kSe1Loop, 1);
    state.PutText(lumeno::state::kSe4Name, 64, "");
    lumeno::sound::RestoreSoundsFromRecord(cs);
    EXPECT_TRUE(Slot(kMusic).IsPlaying());
    EXPECT_TRUE(lumeno::sound::State().loopMode);
    EXPECT_TRUE(Slot(kEffect).IsPlaying());
    EXPECT_TRUE(Slot(kEffect).GetLoop());
    EXPECT_FALSE(Slot(kAdult).IsPlaying());
}

TEST_F(SoundTest, VoicePansTheSceneTowardsTheSpeaker) {
    DisplayDevice dib;
    ASSERT_TRUE(dib.Create(nullptr, 1));
    lumeno::Engine().display = &dib;
    auto place = [&](int position, const char* picture, int x) {
        state.PutText(lumeno::state::kLayerImage + 64 * position, 64, picture);
        state.PutI32(lumeno::state::kLayerX + 4 * position, x);
    };
    struct Case {
        const char* script;
        int target, step;
    } cases[] = {
        {"vox CH0v01", 240, 12},           // the speaker stands on position 2 at x = -240
        {"set_pan 10\nvox ch0v01", 240, 24},
        {"vox ch0v01+ch0v02", 0, 0},       // a "+" keeps the scene centred
        {"vox sor01", 0, 0},               // nobody on stage shares the prefix
        {"vor ch0v01", 10, 1},             // vol/vor pan by Volume/Pan
        {"pan -60", -60, -3},
    };
    for (auto& c : cases) {
        state.Create();
        place(1, "bg_tree", 100);
        place(2, "ch01a", -240);
        lumeno::sound::State().panFrames = 20;
        dib.SetPan(0);
        ASSERT_TRUE(Load(std::string(c.script) + "\n"));
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(dib.GetPanTarget(), c.target) << c.script;
        EXPECT_EQ(dib.GetPanStep(), c.step) << c.script;
        EXPECT_EQ(state.GetI16(lumeno::state::kPanTarget), c.target) << c.script;
    }
    // Without Display/VoicePan the scene stays.
    lumeno::Settings().Display.VoicePan = false;
    dib.SetPan(0);
    ASSERT_TRUE(Load("vox ch0v01\n"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(dib.GetPanStep(), 0);
    // calc_pan moves the pan into the positions: whole for 1-3, a third elsewhere.
    state.Create();
    place(1, "a", 100);
    place(0, "b", 0);
    place(5, "c", 10);
    dib.SetPan(-91);
    ASSERT_TRUE(Load("calc_pan\n"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(state.GetI32(lumeno::state::kLayerX + 4 * 1), 9);
    EXPECT_EQ(state.GetI32(lumeno::state::kLayerX + 4 * 0), -30);
    EXPECT_EQ(state.GetI32(lumeno::state::kLayerX + 4 * 5), -20);
    EXPECT_EQ(dib.GetPan(), 0);
    EXPECT_EQ(state.GetI16(lumeno::state::kPanTarget), 0);
    lumeno::Engine().display = nullptr;
}

// An inactive window silences channels 0-4 and stops the voices; coming back brings the music back.
TEST_F(SoundTest, InactiveWindowSilenceAndReturn) {
    WriteWave("music", Segments({{4.0, 8000}}));
    WriteWave("v01", Segments({{2.0, 100}}));
    ASSERT_TRUE(Load("bgm1 music\nvo2 v01\n"));
    ASSERT_TRUE(RunToEnd());
    Frames(30);
    for (int i = 0; i < 40; ++i) {
        lumeno::sound::ServiceSound(false);
        lumeno::platform::SleepMs(16);
    }
    EXPECT_FALSE(Slot(kVoice0).IsPlaying());
    Frames(40);
    auto levels = MixLevels(100);
    ASSERT_GE(levels.size(), 17u);
    // Before: the music ducked under the voice; after: the voice is gone and the music is full again.
    double before = Mean(levels, 1, 4), inactive = Mean(levels, 6, 10), after = Mean(levels, 14, 17);
    EXPECT_LT(inactive, before * 0.05);
    EXPECT_GT(after, before * 3);
}

TEST_F(SoundTest, DebugVoiceCheckReportsMissingFiles) {
    WriteWave("a", Segments({{0.2, 100}}));
    lumeno::Runtime().voiceCheck = true;
    lumeno::Settings().Skip2.Unread = false;  // unread lines alone leave skip mode on
    struct Case {
        const char* line;
        int reports;
    } cases[] = {{"vo a:gone", 1}, {"vo a", 0}, {"vo gone+a", 0}, {"vo2 gone", 1}};
    for (auto& c : cases) {
        reports.clear();
        lumeno::Modes().skipMode = true;
        ASSERT_TRUE(Load(std::string(c.line) + "\n"));
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(Reported("ファイルが存在しない"), c.reports) << c.line;
        EXPECT_EQ(lumeno::skipMode(), c.reports == 0) << c.line;
    }
}

TEST_F(SoundTest, EffectsSwitchedOnGetTheirVolume) {
    WriteWave("rain", Segments({{2.0, 100}}));
    lumeno::Settings().Volume.SeOn = false;
    ASSERT_TRUE(Load("se1 rain\n"));
    ASSERT_TRUE(RunToEnd());
    Frames(2);
    EXPECT_EQ(Slot(kEffect).GetVolume(), 0);
    // A system sound at its own (button-voice) level keeps it.
    ASSERT_TRUE(Slot(lumeno::sound::kSystem).LoadStatic("wav\\rain.wav"));
    Slot(lumeno::sound::kSystem).SetVolume(40, true);
    Slot(lumeno::sound::kSystem).Play(false);
    lumeno::Settings().Volume.SeOn = true;
    Frames(2);
    EXPECT_EQ(Slot(kEffect).GetVolume(), 100);
    EXPECT_EQ(Slot(lumeno::sound::kSystem).GetVolume(), 40);
}
