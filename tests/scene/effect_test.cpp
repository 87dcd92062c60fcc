// Screen effects: shake sequences, the screen cover, whole-screen fades, mosaic slots, the mask
// wipe, zooms and the recorded-only bytes, with frames composed in the software display mode.
#include "tests/scene/scene_fixture.h"
#include "engine/scene/transition.h"
#include "platform/gpu.h"

namespace scenetest {
namespace {

TEST_F(SceneTest, ShakesMoveTheSceneAndEndAtRest) {
    ASSERT_TRUE(Run("bg1_ bgA\n"));
    std::vector<std::pair<int, int>> shifts;
    onFrame = [&] { shifts.push_back({dib->GetShiftX(), dib->GetShiftY()}); };
    ASSERT_TRUE(Run("shake SHAKE_1\n"));
    std::vector<std::pair<int, int>> want;
    for (int n = 20, k = 1; n >= 1; --n, ++k) want.push_back({0, (k % 2 ? 1 : -1) * (n / 2) * (n / 2)});
    EXPECT_EQ(shifts, want);
    EXPECT_EQ(shifts[0].second, 100);
    EXPECT_EQ(shifts[1].second, -81);
    EXPECT_EQ(shifts[2].second, 81);
    EXPECT_EQ(shifts[3].second, -64);
    EXPECT_EQ(dib->GetShiftY(), 0);

    struct Case {
        const char* script;
        std::vector<std::pair<int, int>> shifts;
    } cases[] = {
        // kx = 4 / sqrt(16) = 1: X = (steps left)^2; the y axis has no amplitude.
        {"shake2 4 1 16 0", {{0, 0}, {-9, 0}, {0, 0}, {1, 0}}},
        {"shake3 2 2 5 7", {{0, -7}, {0, -7}, {-5, 0}, {-5, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        shifts.clear();
        ASSERT_TRUE(Run(c.script));
        EXPECT_EQ(shifts, c.shifts);
        EXPECT_EQ(dib->GetShiftX(), 0);
        EXPECT_EQ(dib->GetShiftY(), 0);
    }
    // Ctrl stops a shake after its first frame.
    ASSERT_TRUE(lumeno::platform::AddInputLine("0 key ctrl down"));
    shifts.clear();
    ASSERT_TRUE(Run("shake SHAKE_2\n"));
    EXPECT_EQ(shifts.size(), 1u);
    EXPECT_EQ(dib->GetShiftY(), 0);
}

TEST_F(SceneTest, ScreenCoverFlashesAndFades) {
    ASSERT_TRUE(Run("bg1_ bgA\nflash 0 255 0\n"));
    ASSERT_TRUE(lumeno::scene::PresentFrame(cs));
    EXPECT_EQ(Frame()[123 * 1024 + 456], 0x00FF00u | (Frame()[123 * 1024 + 456] & 0xFF000000u));
    // A negative component takes the colour away again.
    ASSERT_TRUE(Run("flash -1 0 0\n"));
    ASSERT_TRUE(lumeno::scene::PresentFrame(cs));
    EXPECT_EQ(Frame()[123 * 1024 + 456] & 0xFFFFFF, kRed & 0xFFFFFF);
    EXPECT_FALSE(Sp(lumeno::slot::kCover).IsLoaded());

    // fade_all_out ramps to black by the effect step, shows black once more and removes the cover.
    std::vector<uint32_t> seen;
    onFrame = [&] { seen.push_back(Frame()[300 * 1024 + 500]); };
    ASSERT_TRUE(Run("fade_all_out\n"));
    ASSERT_EQ(seen.size(), 17u);
    EXPECT_EQ(seen.front() & 0xFFFFFF, kRed & 0xFFFFFF);
    EXPECT_EQ(seen.back() & 0xFFFFFF, 0u);
    for (size_t k = 1; k < seen.size(); ++k) EXPECT_LE((seen[k] >> 16) & 0xFF, (seen[k - 1] >> 16) & 0xFF);
    EXPECT_FALSE(Sp(lumeno::slot::kCover).IsLoaded());
    // The white pair goes through white instead.
    seen.clear();
    ASSERT_TRUE(Run("fade_all_white_out\n"));
    EXPECT_EQ(seen.back() & 0xFFFFFF, 0xFFFFFFu);
    seen.clear();
    ASSERT_TRUE(Run("fade_all_in\n"));
    EXPECT_EQ(seen.front() & 0xFFFFFF, 0u);
    EXPECT_EQ(seen.back() & 0xFFFFFF, kRed & 0xFFFFFF);
}

TEST_F(SceneTest, MosaicNumbersNameSlots) {
    ASSERT_TRUE(Run("bg1_ bgA\nsp3_ chA chB chC\nsp4_ chC\n"));
    struct Case {
        int n, slot;
    } cases[] = {{0, 0}, {1, 12}, {2, 14}, {3, 16}, {4, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        frames = 0;
        ASSERT_TRUE(Run("mosaic " + std::to_string(c.n) + " MOSAIC_OUT\n"));
        EXPECT_EQ(frames, 16);
        for (int slot : {0, 12, 14, 16, 18}) EXPECT_EQ(Sp(slot).GetMosaic(), slot == c.slot ? 255 : 0) << slot;
        ASSERT_TRUE(Run("mosaic " + std::to_string(c.n) + " MOSAIC_IN\n"));
        EXPECT_EQ(Sp(c.slot).GetMosaic(), 0);
    }
    frames = 0;
    ASSERT_TRUE(Run("mosaic 1 MOSAIC_OUTIN\n"));
    EXPECT_EQ(frames, 32);
    EXPECT_EQ(Sp(12).GetMosaic(), 0);
    cs.recordOnly = true;
    frames = 0;
    ASSERT_TRUE(Run("mosaic 1 MOSAIC_OUT\nmono 12 SET\n"));
    cs.recordOnly = false;
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(Sp(12).GetMosaic(), 0);
}

TEST_F(SceneTest, MaskWipeRevealsTheNewBackgroundByTheMask) {
    // Left half of the mask opens at once, the right half last.
    std::vector<uint32_t> mask(1024 * 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 1024; ++x) mask[y * 1024 + x] = x < 512 ? 0xFF000000u : 0xFF00FF00u;
    WritePicture("mask", 1024, 600, mask);
    ASSERT_TRUE(Run("bg1_ bgA\nsp1_ chA\n"));
    // The centre character lies partly in the half that opens first.
    auto greenLeft = [](const std::vector<uint32_t>& f) {
        int n = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 512; ++x) n += (f[y * 1024 + x] & 0xFFFFFF) == (kGreen & 0xFFFFFF);
        return n;
    };
    ASSERT_TRUE(lumeno::scene::PresentFrame(cs));
    ASSERT_GT(greenLeft(Frame()), 0);
    std::vector<uint32_t> mid;
    onFrame = [&] {
        if (frames == 10) mid = Frame();
    };
    frames = 0;
    ASSERT_TRUE(Run("ef2 mask bgB\n"));
    ASSERT_FALSE(mid.empty());
    EXPECT_EQ(mid[300 * 1024 + 10] & 0xFFFFFF, kBlue & 0xFFFFFF);
    EXPECT_EQ(mid[300 * 1024 + 1000] & 0xFFFFFF, kRed & 0xFFFFFF);
    // The opened half shows the new background alone: the character is wiped too.
    EXPECT_EQ(greenLeft(mid), 0);
    EXPECT_EQ(Name(0), "cg\\bgB.bmp");
    EXPECT_FALSE(Sp(12).IsLoaded());
    EXPECT_FALSE(Sp(16).IsLoaded());  // the centre character in front mode
    EXPECT_EQ(Rec(0).Image(), "bgB");
    EXPECT_EQ(Rec(1).Image(), "");
    ASSERT_TRUE(lumeno::scene::PresentFrame(cs));
    EXPECT_EQ(Frame()[300 * 1024 + 1000] & 0xFFFFFF, kBlue & 0xFFFFFF);

    // A mask of the wrong size is reported and the wipe still ends on the new picture.
    WritePicture("small", 16, 16, Solid(16, 16, 0xFF000000u));
    ASSERT_TRUE(Run("effect FADE_IN 255 small bgA\n"));
    EXPECT_EQ(Reported("パラメータが不正"), 1);
    EXPECT_EQ(Name(0), "cg\\bgA.bmp");
    ASSERT_TRUE(Run("ef2 nomask bgB\n"));
    EXPECT_EQ(Reported("ファイルが存在しない"), 1);
}

TEST_F(SceneTest, ZoomsRotationsAndRecordedBytes) {
    ASSERT_TRUE(Run("bg1_ bgA\nsp2_ chA chB\n"));
    frames = 0;
    ASSERT_TRUE(Run("zoom2 2 2 3 4\n"));
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(Sp(12).GetZoomX(), 2.0f);
    EXPECT_EQ(Sp(12).GetZoomY(), 3.0f);
    EXPECT_EQ(Sp(12).GetZoomMode(), 1);
    // A negative frame count only records.
    frames = 0;
    ASSERT_TRUE(Run("zoom2 3 5 5 -1\n"));
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(Sp(14).GetZoomX(), 1.0f);
    EXPECT_EQ(Rec(3).ZoomX(), 5.0f);
    // zoom_set lets the sprite zoom by itself; zoom_wait ends on the recorded zoom.
    ASSERT_TRUE(Run("zoom_set 3 2 2 8 OBJECT_UNDER\nzoom_wait 3\n"));
    EXPECT_EQ(Sp(14).GetZoomX(), 2.0f);
    EXPECT_EQ(Sp(14).GetZoomMode(), 1);
    // The whole-scene zoom returns every layer to its recorded zoom.
    frames = 0;
    ASSERT_TRUE(Run("zoom ZOOM_OUT\n"));
    EXPECT_EQ(frames, 29);
    EXPECT_EQ(Sp(12).GetZoomX(), 2.0f);
    EXPECT_EQ(Sp(0).GetZoomX(), 1.0f);
    // Rotation needs the accelerated display; in the software mode it stays at 0 but is recorded,
    // and a negative ROTATE_MOVE jumps to its angle at once.
    frames = 0;
    ASSERT_TRUE(Run("rotate -30 ROTATE_MOVE\nrotate_set 2 45 10 OBJECT_CENTER\nrotate_wait 2\n"));
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(Sp(12).GetRotation(), 0.0f);
    EXPECT_EQ(Rec(0).Angle(), 330);
    EXPECT_EQ(Rec(2).Angle(), 45);
    // set_effect 0 on a character takes it away.
    ASSERT_TRUE(Run("set_effect 2 0\n"));
    EXPECT_FALSE(Sp(12).IsLoaded());
    EXPECT_EQ(Rec(2).Image(), "");
    EXPECT_EQ(state.U8(1198), 0);
    ASSERT_TRUE(Run("zoom SIDEWAYS\n"));
    EXPECT_EQ(Reported("パラメータが不正"), 1);
}

TEST_F(SceneTest, FrozenSceneFadesAway) {
    ASSERT_TRUE(Run("bg1_ bgA\nsp1_ chA\ntrans_sp4\n"));
    EXPECT_TRUE(Sp(lumeno::slot::kWork).IsLoaded());
    EXPECT_FALSE(Sp(0).IsLoaded());
    EXPECT_FALSE(Sp(16).IsLoaded());  // the centre character in front mode
    EXPECT_EQ(Rec(0).Image(), "");
    ASSERT_TRUE(lumeno::scene::PresentFrame(cs));
    EXPECT_EQ(Frame()[300 * 1024 + 600] & 0xFFFFFF, kRed & 0xFFFFFF);
    EXPECT_EQ(Frame()[150 * 1024 + 100] & 0xFFFFFF, kGreen & 0xFFFFFF);
    frames = 0;
    ASSERT_TRUE(Run("fade_sp4\n"));
    EXPECT_EQ(frames, 16);
    EXPECT_FALSE(Sp(lumeno::slot::kWork).IsLoaded());
    // A click ends it at once and sets C.
    ASSERT_TRUE(Run("bg1_ bgA\ntrans_sp4\n"));
    lumeno::InputEvents = lumeno::InDecide;
    frames = 0;
    ASSERT_TRUE(Run("fade_sp4\n"));
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(state.VarOf('C'), 1);
    EXPECT_FALSE(Sp(lumeno::slot::kWork).IsLoaded());
}

}  // namespace
}  // namespace scenetest

namespace scenetest {
namespace {

// The accelerated display (over an offscreen renderer) carries what the software mode cannot:
// rotation, orbits, the rotating strip and rain.
TEST_F(SceneTest, AcceleratedModeRotatesOrbitsAndRains) {
    for (auto& sp : pool) sp->Clear();
    Engine().display = nullptr;
    dib.reset();
    ASSERT_TRUE(lumeno::platform::gpu::UseOffscreenRenderer(1024, 600));
    dib = std::make_unique<DisplayDevice>();
    ASSERT_TRUE(dib->Create(nullptr, 0));
    Engine().display = dib.get();
    ASSERT_TRUE(lumeno::scene::Direct3D());

    WriteLayered("strip", 400, 100, {Solid(400, 100, kGreen)});
    ASSERT_TRUE(Run("bg1_ bgA\nsp1_ chA\nrotate 30 ROTATE_SET\n"));
    EXPECT_EQ(Sp(0).GetRotation(), 30.0f);
    EXPECT_EQ(Sp(16).GetRotationCentreMode(), 2);
    frames = 0;
    ASSERT_TRUE(Run("rotate 20 ROTATE_MOVE\n"));
    EXPECT_EQ(frames, 3);  // 8 degrees a frame at the default speed
    EXPECT_EQ(Sp(16).GetRotation(), 50.0f);
    ASSERT_TRUE(Run("rotate_set 1 90 6 OBJECT_CENTER\nrotate_wait 1\n"));
    EXPECT_EQ(Sp(16).GetRotation(), 90.0f);

    ASSERT_TRUE(Run("spx_ -1 strip LOOP_X 90 4\n"));
    EXPECT_EQ(Sp(2).GetScrollMode(), 2);
    EXPECT_EQ(Sp(2).GetRotation(), 90.0f);
    EXPECT_EQ(Rec(5).X(), 512 - 200);
    EXPECT_EQ(Rec(5).Y(), 300 - 50);
    EXPECT_EQ(Rec(5).VelocityX(), 0);
    EXPECT_EQ(Rec(5).VelocityY(), -4 << 16);
    // Turning the strip keeps its speed along the new angle; the wait for its start is bounded.
    ASSERT_TRUE(Run("rotate_set -1 0 4 OBJECT_CENTER\n"));
    EXPECT_EQ(Rec(5).VelocityX(), 4 << 16);
    EXPECT_EQ(Sp(2).GetVelocityX(), 4 << 16);
    EXPECT_EQ(Sp(2).GetRotation(), 0.0f);

    ASSERT_TRUE(Run("sin_cos 1 30 10 2.0 0\n"));
    // The orbit starts at 90 degrees and moves its step of 2 degrees with each drawn frame.
    EXPECT_EQ(Sp(16).GetOrbitAngle(), 90.0f);
    ASSERT_TRUE(lumeno::scene::PresentFrame(cs));
    EXPECT_EQ(Sp(16).GetOrbitAngle(), 92.0f);

    ASSERT_TRUE(Run("rain 9 50 80 6 #8080FF\n"));
    EXPECT_TRUE(Sp(18).IsLoaded() || Sp(18).IsVisible());
    EXPECT_EQ(Rec(4).RainDrops(), 50);
    EXPECT_EQ(Rec(4).RainAngle(), 80);
    EXPECT_EQ(Rec(4).RainSpeed(), 6);
    EXPECT_EQ(Rec(4).RainColour(), 0x8080FF);
    ASSERT_TRUE(Run("rain 9 0 0 0 0\n"));
    EXPECT_FALSE(Sp(18).IsLoaded());
    EXPECT_EQ(Rec(4).RainDrops(), 0);
    EXPECT_TRUE(systemErrors.empty());

    for (auto& sp : pool) sp->Clear();
    Engine().display = nullptr;
    dib.reset();
    lumeno::platform::gpu::ReleaseOffscreenRenderer();
    Engine().renderMode = lumeno::RenderMode::Software;
}

}  // namespace
}  // namespace scenetest
