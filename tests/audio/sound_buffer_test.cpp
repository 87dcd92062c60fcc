// The sound device and its buffers: loading, playing, volumes, fades and streaming.
#include <algorithm>
#include <cmath>

#include "audio_fixture.h"
#include "tests/support/levels.h"

using namespace audiotest;
using lumeno::audio::LevelToAttenuation;
using lumeno::audio::VolumeTable;

using lumeno::testing::Rms;

class DsbTest : public AudioTest {};

TEST(VolumeTableTest, LevelsMapToAttenuationAndGain) {
    struct {
        int level, attenuation;
        float gain;
    } cases[] = {{255, 0, 1.0f}, {128, -595, 0.5040f}, {1, -4214, 0.007813f}, {0, -10000, 0.0f}, {300, 0, 1.0f}, {-1, -10000, 0.0f}};
    for (auto c : cases) {
        EXPECT_EQ(LevelToAttenuation(c.level), c.attenuation) << c.level;
        EXPECT_NEAR(lumeno::audio::AttenuationToGain(LevelToAttenuation(c.level)), c.gain, 1e-4) << c.level;
    }
    // Every entry against its formula, so one wrong number in the table cannot hide.
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ(VolumeTable[i], static_cast<int>(std::lround(2000.0 * std::log10((256.0 - i) / 256.0)))) << i;
    EXPECT_EQ(VolumeTable[255], -10000);
}

TEST_F(DsbTest, MasterVolumeRoundTripsOverTheWholeScale) {
    StartDevice();
    for (int level = 0; level <= 255; ++level) {
        ds_->SetMasterVolume(level);
        ASSERT_EQ(ds_->GetMasterVolume(), level);
    }
    ds_->SetMasterVolume(999);
    EXPECT_EQ(ds_->GetMasterVolume(), 255);
    ds_->SetMasterVolume(-5);
    EXPECT_EQ(ds_->GetMasterVolume(), 0);
}

TEST_F(DsbTest, WithoutDeviceEveryLoadFails) {
    std::string name = WritePcm("a.wav", Sine(44100, 2, 0.1, 440));
    SoundBuffer b;
    EXPECT_FALSE(b.LoadStatic(name.c_str()));
    EXPECT_FALSE(b.LoadStream(name.c_str()));
    EXPECT_FALSE(b.Play(true));
    EXPECT_FALSE(b.Tick(true));
    EXPECT_TRUE(errors_.empty());
}

TEST_F(DsbTest, ShortSoundGetsSilentBufferAndNamesReloadByLength) {
    StartDevice();
    PcmSound s = Sine(44100, 1, 0, 0);
    s.data.assign(500, 0x11);
    std::string name = WritePcm("short.wav", s);
    SoundBuffer& b = Slot(1);
    ASSERT_TRUE(b.LoadStatic(name.c_str()));
    ASSERT_EQ(b.GetBufferSize(), 44100u);
    EXPECT_TRUE(std::all_of(b.GetBufferData(), b.GetBufferData() + 500, [](uint8_t x) { return x == 0x11; }));
    EXPECT_TRUE(std::all_of(b.GetBufferData() + 500, b.GetBufferData() + 44100, [](uint8_t x) { return x == 0; }));

    // The same name (any case) keeps the sound and its position; a name of 32 or more characters
    // is not stored, so it reloads.
    EXPECT_STREQ(b.GetName(), "wav\\short.wav");
    const uint8_t* before = b.GetBufferData();
    ASSERT_TRUE(b.LoadStatic("WAV\\SHORT.WAV"));
    EXPECT_EQ(b.GetBufferData(), before);
    std::string longName = WritePcm(std::string(30, 'x') + ".wav", s);
    ASSERT_GE(longName.size(), 32u);
    ASSERT_TRUE(b.LoadStatic(longName.c_str()));
    EXPECT_STREQ(b.GetName(), "");
    before = b.GetBufferData();
    ASSERT_TRUE(b.LoadStatic(longName.c_str()));
    EXPECT_NE(b.GetBufferData(), nullptr);
    EXPECT_STREQ(b.GetName(), "");
}

TEST_F(DsbTest, FadesFollowTheTickTable) {
    StartDevice();
    std::string name = WritePcm("a.wav", Sine(44100, 2, 0.5, 440));
    SoundBuffer& b = Slot(1);
    ASSERT_TRUE(b.LoadStatic(name.c_str()));
    lumeno::audio::Mixer* m = ds_->GetMixer();

    b.SetFade(200, 0, 20);
    for (int tick = 1; tick <= 10; ++tick) {
        ASSERT_TRUE(b.Tick(false));
        EXPECT_EQ(m->GetVolume(0), LevelToAttenuation(20 * tick)) << tick;
        EXPECT_EQ(b.GetFadeLevel(), tick < 10 ? 20 * tick : -1) << tick;
    }
    EXPECT_EQ(b.GetFadeStep(), 0);
    EXPECT_EQ(b.GetVolume(), 200);

    b.StartFade(100, -20);
    EXPECT_STREQ(b.GetName(), "");
    for (int tick = 1; tick <= 4; ++tick) {
        ASSERT_TRUE(b.Tick(false));
        EXPECT_EQ(b.GetFadeLevel(), 100 - 20 * tick);
        EXPECT_TRUE(b.IsLoaded());
    }
    EXPECT_TRUE(b.Tick(false));
    EXPECT_FALSE(b.IsLoaded());
    EXPECT_FALSE(b.Tick(false));
}

TEST_F(DsbTest, VolumeClampsAndRaiseStepsTowardsTarget) {
    StartDevice();
    std::string name = WritePcm("a.wav", Sine(44100, 2, 0.5, 440));
    SoundBuffer& b = Slot(0);
    ASSERT_TRUE(b.LoadStatic(name.c_str()));
    lumeno::audio::Mixer* m = ds_->GetMixer();
    struct {
        int level, stored, attenuation;
    } cases[] = {{300, 255, 0}, {-1, 0, -10000}, {128, 128, -595}};
    for (auto c : cases) {
        ASSERT_TRUE(b.SetVolume(c.level, true));
        EXPECT_EQ(b.GetVolume(), c.stored);
        EXPECT_EQ(m->GetVolume(0), c.attenuation);
    }
    b.SetVolume(200, false);
    EXPECT_EQ(b.GetVolume(), 128);  // not remembered

    // 3 % of 100 per step, at least 1, never past the target.
    b.SetVolume(20, true);
    std::vector<int> seen;
    for (int i = 0; i < 30 && b.GetVolume() != 100; ++i) {
        b.RaiseVolume(100, 3);
        seen.push_back(b.GetVolume());
    }
    EXPECT_EQ(seen.front(), 23);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_EQ(seen.size(), 27u);
}

TEST_F(DsbTest, PlayKeepsItsLoopModeAndOneShotsEnd) {
    StartDevice();
    std::string name = WritePcm("a.wav", Sine(44100, 2, 0.2, 440));
    SoundBuffer& b = Slot(1);
    ASSERT_TRUE(b.LoadStatic(name.c_str()));
    ASSERT_TRUE(b.Play(false));
    EXPECT_TRUE(b.Play(true));  // already playing: unchanged
    EXPECT_FALSE(b.GetLoop());
    lumeno::platform::SleepMs(150);
    EXPECT_TRUE(b.IsPlaying());
    lumeno::platform::SleepMs(100);
    EXPECT_FALSE(b.IsPlaying());

    ASSERT_TRUE(b.Play(true));
    lumeno::platform::SleepMs(1000);
    EXPECT_TRUE(b.IsPlaying());
    ASSERT_TRUE(b.Stop());
    EXPECT_FALSE(b.IsPlaying());
}

TEST_F(DsbTest, StreamingStartsWithOneChunkAndEndsEqualToStaticDecoding) {
    StartDevice();
    PcmSound s = Sine(44100, 2, 3.5, 440, 0.3);
    PcmSound s8 = Sine(44100, 2, 3.5, 440, 0.3, 8);
    for (int kind = 0; kind < 3; ++kind) {
        const PcmSound& src = kind == 1 ? s8 : s;
        std::string name = kind == 2 ? WriteVorbis("m.wav", s) : WritePcm("m.wav", src, {false, true});
        SoundBuffer& stat = Slot(1);
        SoundBuffer& stream = Slot(0);
        stat.Release();
        stream.Release();
        ASSERT_TRUE(stat.LoadStatic(name.c_str()));
        ASSERT_TRUE(stream.LoadStream(name.c_str()));
        // The buffer holds the sound and no more (8-bit sounds stay 8-bit).
        ASSERT_EQ(stream.GetTotal(), int32_t(src.data.size()));
        EXPECT_EQ(stream.GetDecoded(), int32_t(kStreamChunkBytes));
        ASSERT_TRUE(stream.Play(true));
        EXPECT_TRUE(stream.IsPlaying());
        int ticks = 0;
        while (stream.GetDecoded() < stream.GetTotal() && ticks < 100) {
            ASSERT_TRUE(stream.Tick(true));
            ++ticks;
        }
        EXPECT_EQ(ticks, kind == 1 ? 1 : 3);  // one chunk at load, the rest one chunk a tick
        stream.Tick(true);    // lets go of the decoder
        ASSERT_EQ(stat.GetBufferSize(), stream.GetBufferSize());
        EXPECT_EQ(0, std::memcmp(stat.GetBufferData(), stream.GetBufferData(), stat.GetBufferSize())) << kind;
    }
    EXPECT_TRUE(errors_.empty());
}

TEST_F(DsbTest, StreamWithoutSampleCountTakesPcmLengthFromDataButRefusesVorbis) {
    StartDevice();
    // Plain PCM needs no sample count: the data chunk is its length. 2.5 s streams in two chunks.
    PcmSound s = Sine(44100, 2, 2.5, 440);
    std::string name = WritePcm("m.wav", s);
    SoundBuffer& b = Slot(0);
    ASSERT_TRUE(b.LoadStream(name.c_str()));
    ASSERT_EQ(b.GetTotal(), int32_t(s.data.size()));
    for (int ticks = 0; b.GetDecoded() < b.GetTotal() && ticks < 10; ++ticks) ASSERT_TRUE(b.Tick(true));
    ASSERT_EQ(b.GetBufferSize(), uint32_t(s.data.size()));
    EXPECT_EQ(0, std::memcmp(b.GetBufferData(), s.data.data(), s.data.size()));
    EXPECT_TRUE(errors_.empty());

    // Vorbis data has no length of its own to go by.
    std::vector<uint8_t> w;
    ASSERT_TRUE(lumeno::pack::MakeVorbisWave(Sine(44100, 2, 0.5, 440), 0.3f, &w));
    auto fact = std::search(w.begin(), w.end(), std::begin("fact"), std::end("fact") - 1);
    ASSERT_NE(fact, w.end());
    const uint32_t riff = uint32_t(w[4] | w[5] << 8 | w[6] << 16 | uint32_t(w[7]) << 24) - 12;
    w.erase(fact, fact + 12);
    for (int k = 0; k < 4; ++k) w[4 + k] = uint8_t(riff >> (8 * k));
    name = Write("v.wav", w);
    b.Release();
    EXPECT_FALSE(b.LoadStream(name.c_str()));
    EXPECT_EQ(errors_, std::vector<int>{528});
    EXPECT_FALSE(b.IsLoaded());
    lumeno::Settings().Bgm.AllBgm = true;
    EXPECT_TRUE(b.LoadStream(name.c_str()));
    EXPECT_EQ(b.GetTotal(), 0);  // loaded as a static sound
}

TEST_F(DsbTest, AStreamThatEndsBeforeItsClaimedLengthIsSilentBehindItsEnd) {
    StartDevice();
    // A short sound (its buffer stays small enough that a fresh allocation shows its debris under the
    // sanitizer) whose last page and sample count claim more than it holds.
    PcmSound s = Sine(44100, 1, 0.012, 440, 0.5);
    std::vector<uint8_t> ogg;
    ASSERT_TRUE(lumeno::pack::EncodeOggVorbis(s, 0.3f, &ogg));
    constexpr uint64_t kClaimed = 1800;
    lumeno::pack::OggInfo info;
    ASSERT_TRUE(lumeno::pack::InspectOggVorbis(ogg, &info));
    info.frames = kClaimed;
    const std::vector<uint8_t> lying = WithGranules(ogg, [](uint64_t was, bool last) { return last ? kClaimed : was; });
    const std::string name = Write("m.wav", lumeno::pack::BuildVorbisWave(lying, info));
    SoundBuffer& stream = Slot(0);
    ASSERT_TRUE(stream.LoadStream(name.c_str()));
    ASSERT_EQ(stream.GetTotal(), int32_t(kClaimed * 2));
    for (int ticks = 0; stream.GetDecoded() < stream.GetTotal() && ticks < 10; ++ticks) ASSERT_TRUE(stream.Tick(true));
    // What the stream holds, then silence up to the claimed length.
    std::vector<uint8_t> full;
    {
        AudioCodec acm;
        lumeno::audio::WaveFormatEx f;
        uint32_t size = 0;
        ASSERT_TRUE(acm.Open(name.c_str()) && acm.GetPcmFormat(&f, 18) && acm.ConvertAll(&size));
        full.resize(size);
        ASSERT_TRUE(acm.CopyOut(full.data(), size));
    }
    ASSERT_LT(full.size(), kClaimed * 2);
    ASSERT_GT(full.size(), 0u);
    const uint8_t* b = stream.GetBufferData();
    EXPECT_EQ(0, std::memcmp(b, full.data(), full.size()));
    EXPECT_TRUE(std::all_of(b + full.size(), b + kClaimed * 2, [](uint8_t x) { return x == 0; }));
    EXPECT_TRUE(errors_.empty());
}

TEST_F(DsbTest, AudioOutShowsLevel128AboutSixDecibelsDown) {
    std::string out = dir_ + "/mix.wav";
    StartDevice(out);
    std::string name = WritePcm("tone.wav", Sine(48000, 2, 2.0, 1000, 0.5));
    SoundBuffer& b = Slot(1);
    ASSERT_TRUE(b.LoadStatic(name.c_str()));
    b.SetVolume(255, true);
    ASSERT_TRUE(b.Play(true));
    lumeno::platform::SleepMs(500);
    b.SetVolume(128, true);
    lumeno::platform::SleepMs(500);
    StopDevice();
    int rate = 0, channels = 0;
    std::vector<int16_t> mix = ReadOutput(out, &rate, &channels);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(channels, 2);
    ASSERT_EQ(mix.size(), size_t(48000 * 2));
    double full = Rms(mix, 2400, 21600, 0), half = Rms(mix, 26400, 45600, 1);
    EXPECT_NEAR(full, 0.5 * 32767 / std::sqrt(2.0), 30);
    EXPECT_NEAR(20 * std::log10(half / full), -5.95, 0.02);
}

TEST_F(DsbTest, OtherFormatsAreResampledCleanly) {
    // A tone played on the 48 kHz device: what is left after removing the ideal tone must be far
    // below it (nearest-sample playback leaves about -40 dB at 44.1 kHz; 8 bits limit the last case).
    struct Case {
        int rate, channels, bits;
        double minSnrDb;
    } cases[] = {{44100, 1, 16, 60}, {22050, 2, 16, 50}, {11025, 1, 8, 38}};
    const double hz = 1000;
    for (const Case& c : cases) {
        std::string out = dir_ + "/mix.wav";
        StartDevice(out);
        std::string name = WritePcm("tone.wav", Sine(c.rate, c.channels, 1.0, hz, 0.5, c.bits));
        SoundBuffer& b = Slot(1);
        ASSERT_TRUE(b.LoadStatic(name.c_str()));
        b.SetVolume(255, true);
        b.Play(false);
        lumeno::platform::SleepMs(1000);
        for (auto*& s : lumeno::Engine().sounds) {
            delete s;
            s = nullptr;
        }
        StopDevice();
        std::vector<int16_t> mix = ReadOutput(out);
        ASSERT_GE(mix.size(), size_t(48000 * 2));
        double sig = 0, err = 0;
        for (size_t i = 1000; i < 47000; ++i) {
            double ideal = 0.5 * 32767 * std::sin(2 * M_PI * hz * double(i) / 48000.0);
            sig += ideal * ideal;
            err += (mix[2 * i] - ideal) * (mix[2 * i] - ideal);
            ASSERT_EQ(mix[2 * i], mix[2 * i + 1]) << c.rate;  // both sides alike
        }
        EXPECT_GT(10 * std::log10(sig / err), c.minSnrDb) << c.rate << " Hz, " << c.bits << " bits";
    }
}

TEST_F(DsbTest, StreamedMusicSoundsLikeTheWholeFileAndStartsAtItsPosition) {
    // The same 44.1 kHz track, read whole and streamed chunk by chunk while it plays, mixes to the
    // same output; a start position skips the silent lead-in.
    PcmSound s = Sine(44100, 2, 2.5, 440, 0.4);
    std::fill(s.data.begin(), s.data.begin() + 176400, 0);  // one silent second
    std::string name = WriteVorbis("m.wav", s);
    std::vector<std::vector<int16_t>> mixes;
    for (bool whole : {true, false}) {
        std::string out = dir_ + (whole ? "/whole.wav" : "/stream.wav");
        StartDevice(out);
        lumeno::Settings().Bgm.AllBgm = whole;
        SoundBuffer& b = Slot(0);
        ASSERT_TRUE(b.LoadStream(name.c_str()));
        b.SetVolume(255, true);
        b.SetPlayPosition(176400);
        ASSERT_TRUE(b.Play(false));
        for (int frame = 0; frame < 120; ++frame) {
            b.Tick(true);
            lumeno::platform::SleepMs(16);
        }
        for (auto*& p : lumeno::Engine().sounds) {
            delete p;
            p = nullptr;
        }
        StopDevice();
        mixes.push_back(ReadOutput(out));
    }
    ASSERT_EQ(mixes[0].size(), mixes[1].size());
    EXPECT_TRUE(mixes[0] == mixes[1]);
    EXPECT_GT(Rms(mixes[0], 0, 480, 0), 1000.0);          // the tone from the first frames on
    EXPECT_LT(Rms(mixes[0], 73000, 80000, 0), 1.0);       // and silence after its 1.5 seconds
}

TEST_F(DsbTest, PanAttenuatesTheOtherSide) {
    std::string out = dir_ + "/mix.wav";
    StartDevice(out);
    std::string name = WritePcm("tone.wav", Sine(48000, 1, 1.0, 500, 0.5));
    SoundBuffer& b = Slot(1);
    ASSERT_TRUE(b.LoadStatic(name.c_str()));
    b.SetVolume(255, true);
    ASSERT_TRUE(b.SetPan(-600));  // right side 6 dB down
    b.Play(true);
    lumeno::platform::SleepMs(200);
    StopDevice();
    std::vector<int16_t> mix = ReadOutput(out);
    EXPECT_NEAR(20 * std::log10(Rms(mix, 0, 9600, 1) / Rms(mix, 0, 9600, 0)), -6.0, 0.02);
}

TEST_F(DsbTest, SystemDeviceMixesOnItsOwnThreadOrFailsWithTheBox) {
    // A window run: the system's sound device. Without a usable driver, Create shows the box and
    // every load fails; with SDL's silent driver the mix runs on the device's thread.
    lumeno::platform::HostOptions o;
    lumeno::platform::InitHost(o);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        SoundDevice ds;
        EXPECT_FALSE(ds.Create(nullptr, kPriorityLevel, 2, 48000, 16));
        EXPECT_FALSE(ds.IsReady());
        EXPECT_EQ(errors_, std::vector<int>{394});
        lumeno::Engine().soundDevice = &ds;
        SoundBuffer b;
        EXPECT_FALSE(b.LoadStatic(WritePcm("a.wav", Sine(44100, 2, 0.1, 440)).c_str()));
        lumeno::Engine().soundDevice = nullptr;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    errors_.clear();
    SoundDevice ds;
    ASSERT_TRUE(ds.Create(nullptr, kPriorityLevel, 2, 48000, 16));
    unsetenv("SDL_AUDIODRIVER");
    lumeno::Engine().soundDevice = &ds;
    {
        SoundBuffer b;
        ASSERT_TRUE(b.LoadStatic(WritePcm("b.wav", Sine(44100, 2, 0.15, 440)).c_str()));
        ASSERT_TRUE(b.Play(false));
        // The device thread plays it to its end while this thread only polls.
        for (int i = 0; i < 300 && b.IsPlaying(); ++i) usleep(10000);
        EXPECT_FALSE(b.IsPlaying());
        EXPECT_GT(ds.GetDevice()->Stats().calls, 0u);
    }
    lumeno::Engine().soundDevice = nullptr;
    EXPECT_TRUE(errors_.empty());
}

TEST_F(DsbTest, RecreatingTheDeviceDropsBuffersOfTheOldOne) {
    StartDevice();
    std::string name = WritePcm("a.wav", Sine(44100, 2, 0.5, 440));
    SoundBuffer& a = Slot(1);
    SoundBuffer& b = Slot(3);
    ASSERT_TRUE(a.LoadStatic(name.c_str()));
    ASSERT_TRUE(a.Play(true));
    ASSERT_TRUE(ds_->Create(nullptr, kPriorityLevel, 2, 48000, 16));
    EXPECT_FALSE(a.IsLoaded());
    EXPECT_FALSE(a.Play(true));
    // A buffer of the new device takes the old one's mixer slot; releasing the old one leaves it be.
    ASSERT_TRUE(b.LoadStatic(name.c_str()));
    ASSERT_TRUE(b.Play(true));
    a.Release();
    EXPECT_TRUE(b.IsPlaying());
    lumeno::platform::SleepMs(100);
    EXPECT_TRUE(b.IsPlaying());
    ASSERT_TRUE(a.LoadStatic(name.c_str()));
    EXPECT_TRUE(a.IsLoaded());
}
