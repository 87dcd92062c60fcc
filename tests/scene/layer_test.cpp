// Layer commands: transition stepping, the layer records each command family writes, record-only
// mode, cut-short, sp1 mode, swaps, alpha ramps and rebuilding the scene from the records.
#include <cstring>

#include "tests/scene/scene_fixture.h"
#include "engine/scene/scene_rebuild.h"
#include "engine/scene/transition.h"
#include "engine/render/pixels.h"

namespace scenetest {
namespace {

namespace st = lumeno::state;

TEST_F(SceneTest, FadeFramesFollowEffectSpeedAndDivisor) {
    struct Case {
        int speed;
        const char* command;
        int frames;
    } cases[] = {
        {-4, "fo", 16},  {-4, "fo2", 32},  {-11, "fo2", 256}, {0, "fo", 2},
        {-11, "fi", 256}, {-4, "fi2", 32}, {-4, "bg bgB FADE_IN2", 64},
    };
    for (const Case& c : cases) {
        // The table fixes the frame count for each speed and command: at speed -4, fo takes 16
        // frames, fo2 32, fi2 32, and bg with FADE_IN2 takes 64, twice fi2's count. Speed 0 brings
        // fo down to 2 frames, and speed -11 gives 256 for both fo2 and fi.
        SCOPED_TRACE(c.command);
        lumeno::Settings().Effect.Speed = c.speed;
        // A background is drawn first so that each fade has a picture to work on. The frame
        // counter is then zeroed so that the count covers the command alone.
        ASSERT_TRUE(Run("bg1_ bgA\n"));
        frames = 0;
        ASSERT_TRUE(Run(c.command));
        EXPECT_EQ(frames, c.frames);
    }
    // The fade out empties the scene and its records; the fade in ends at full brightness.
    lumeno::Settings().Effect.Speed = -4;
    ASSERT_TRUE(Run("bg1_ bgA\nsp1_ chA\nfo\n"));
    EXPECT_FALSE(Sp(0).IsLoaded());
    EXPECT_FALSE(Sp(16).IsLoaded());
    EXPECT_EQ(Rec(0).Image(), "");
    EXPECT_EQ(Rec(1).Image(), "");
    ASSERT_TRUE(Run("bg1_ bgA\nfi\n"));
    EXPECT_EQ(Sp(0).GetBrightness(), 255);
}

TEST_F(SceneTest, CommandFamiliesWriteTheirLayerRecords) {
    struct Case {
        const char* script;
        // Each check reads the raw layer arrays by position index i: 64 bytes per image name, 4
        // bytes per 32-bit field, 2 per 16-bit field and 1 per byte field. So kLayerX + 4 is
        // position 1's X.
        std::function<void(lumeno::GameState&)> check;
    } cases[] = {
        {"def_sp_center 300\nsp1_ chA", [](lumeno::GameState& s) {
             EXPECT_STREQ(reinterpret_cast<const char*>(s.data() + st::kLayerImage + 64), "chA");
             EXPECT_EQ(s.GetI32(st::kLayerX + 4), 300);
             EXPECT_EQ(s.GetI16(2202), 300);
             EXPECT_EQ(s.U8(st::kLayerAlpha + 1), 255);
             EXPECT_EQ(s.GetF32(st::kLayerZoomX + 4), 1.0f);
             EXPECT_EQ(s.GetF32(st::kLayerOrbitAngle + 4), 90.0f);
         }},
        {"def_sp_left3 10\ndef_sp_center 20\ndef_sp_right3 30\nsp3_ chA chB chC", [](lumeno::GameState& s) {
             // Through sp3_, def_sp_left3 feeds position 2, def_sp_center position 1 and
             // def_sp_right3 position 3. The X checks below show the same mapping: 10 lands at
             // kLayerX + 8.
             EXPECT_STREQ(reinterpret_cast<const char*>(s.data() + st::kLayerImage + 64 * 2), "chA");
             EXPECT_STREQ(reinterpret_cast<const char*>(s.data() + st::kLayerImage + 64 * 1), "chB");
             EXPECT_STREQ(reinterpret_cast<const char*>(s.data() + st::kLayerImage + 64 * 3), "chC");
             EXPECT_EQ(s.GetI32(st::kLayerX + 8), 10);
             EXPECT_EQ(s.GetI32(st::kLayerX + 4), 20);
             EXPECT_EQ(s.GetI32(st::kLayerX + 12), 30);
         }},
        {"posi -1 10 -20", [](lumeno::GameState& s) {
             // posi -1 writes into position 5's slots, at offsets 4 * 5.
             EXPECT_EQ(s.GetI32(st::kLayerX + 4 * 5), 10);
             EXPECT_EQ(s.GetI32(st::kLayerY + 4 * 5), -20);
         }},
        {"spx_ -2 bgA LOOP 2 3", [](lumeno::GameState& s) {
             // spx_ -2 lands in position 6. The velocities are stored shifted left by 16 bits, so
             // 2 is kept as 131072.
             EXPECT_STREQ(reinterpret_cast<const char*>(s.data() + st::kLayerImage + 64 * 6), "bgA");
             EXPECT_EQ(s.U8(st::kLayerScrollMode + 6), 1);
             EXPECT_EQ(s.GetI32(st::kLayerVelocityX + 4 * 6), 2 << 16);
             EXPECT_EQ(s.GetI32(st::kLayerVelocityY + 4 * 6), 3 << 16);
         }},
        {"sp1_ chA\nsp_loop 1 LOOP 5", [](lumeno::GameState& s) {
             // The word LOOP is stored as 2 in the loop-mode byte here, while spx_ stores it as 1
             // in the scroll-mode byte.
             EXPECT_EQ(s.U8(st::kLayerLoopMode + 1), 2);
             EXPECT_EQ(s.U8(st::kLayerLoopInterval + 1), 5);
         }},
        {"zoom2 0 2.5 3 -1\nrotate 30 ROTATE_SET", [](lumeno::GameState& s) {
             // zoom2 0 writes only position 0's zoom floats and zoom mode. ROTATE_SET writes the
             // angle 30 and centre mode 2 into all eight positions.
             EXPECT_EQ(s.GetF32(st::kLayerZoomX), 2.5f);
             EXPECT_EQ(s.GetF32(st::kLayerZoomY), 3.0f);
             EXPECT_EQ(s.U8(st::kLayerZoomMode), 1);
             for (int i = 0; i < 8; ++i) {
                 EXPECT_EQ(s.GetI16(st::kLayerAngle + 2 * i), 30);
                 EXPECT_EQ(s.U8(st::kLayerRotationCentreMode + i), 2);
             }
         }},
        {"rotate 30 ROTATE_SET\nrotate -40 ROTATE_MOVE", [](lumeno::GameState& s) {
             // ROTATE_MOVE adds to the stored angle: 30 + (-40) = -10 is kept as 350.
             EXPECT_EQ(s.GetI16(st::kLayerAngle), 350);
         }},
        {"sin_cos 3 10 20 1.5 5\nsin_cos_start 3 45", [](lumeno::GameState& s) {
             // sin_cos 3 fills position 3: the step at +12 (4 * 3), and the tilt and radii at +6
             // (2 * 3). Its arguments go radius X 10, radius Y 20, step 1.5, tilt 5.
             EXPECT_EQ(s.GetF32(st::kLayerOrbitStep + 12), 1.5f);
             EXPECT_EQ(s.GetI16(st::kLayerOrbitTilt + 6), 5);
             EXPECT_EQ(s.GetI16(st::kLayerOrbitRadiusX + 6), 10);
             EXPECT_EQ(s.GetI16(st::kLayerOrbitRadiusY + 6), 20);
             EXPECT_EQ(s.GetF32(st::kLayerOrbitAngle + 12), 45.0f);
         }},
        {"sp 9 chA FADE_SET\nrain 9 100 30 5 #FF0000", [](lumeno::GameState& s) {
             // Number 9 maps to position 4, whose image stays empty while rain fills it: drops at
             // +8, speed at +4, colour at +16. The colour #FF0000 reads back as 0xFF0000.
             EXPECT_EQ(s.U8(st::kLayerImage + 64 * 4), 0);
             EXPECT_EQ(s.GetI16(st::kLayerRainDrops + 8), 100);
             EXPECT_EQ(s.GetI16(st::kLayerRainAngle + 8), 30);
             EXPECT_EQ(s.U8(st::kLayerRainSpeed + 4), 5);
             EXPECT_EQ(s.GetI32(st::kLayerRainColour + 16), 0xFF0000);
         }},
        {"set_hsv 45 -10 20\nset_rgb4 1 2 3\nmask 100 500\nsp1_mode MODE_BEHIND", [](lumeno::GameState& s) {
             // These bytes are signed, so -10 survives the int8_t read. The stored values match 45
             // / 2 = 22, 100 / 8 = 12 and 500 / 8 = 62, each truncated.
             EXPECT_EQ(int8_t(s.U8(2216)), 22);
             EXPECT_EQ(int8_t(s.U8(2217)), -10);
             EXPECT_EQ(s.U8(1194), 1);
             EXPECT_EQ(s.U8(1196), 3);
             EXPECT_EQ(s.U8(2211), 12);
             EXPECT_EQ(s.U8(2212), 62);
             EXPECT_EQ(s.U8(1197), 1);
         }},
        {"set_effect 2 3\nset_effect -1 4\nbg_effect 7", [](lumeno::GameState& s) {
             // set_effect 2 3 packs its two numbers into the nibbles of one byte, giving 0x23. The
             // call with -1 writes the byte after it instead.
             EXPECT_EQ(s.U8(1198), 0x23);
             EXPECT_EQ(s.U8(1199), 0x54);
             EXPECT_EQ(s.U8(2219), 7);
         }},
        {"sp1_ chA\nmove_xyset 1 40 50 0 -1 1\nalpha 2 77 5\nset_fade 3 9", [](lumeno::GameState& s) {
             EXPECT_EQ(s.GetI32(st::kLayerX + 4), 40);
             EXPECT_EQ(s.GetI32(st::kLayerY + 4), 50);
             EXPECT_EQ(s.U8(st::kLayerBrightness + 1), 0);
             EXPECT_EQ(s.U8(st::kLayerAlpha + 1), 255);
             // The record keeps alpha's target, 77, as soon as the command runs, even though step
             // 5 still has to ramp the sprite there. Position 1's alpha stays 255.
             EXPECT_EQ(s.U8(st::kLayerAlpha + 2), 77);
             EXPECT_EQ(s.U8(st::kLayerBrightness + 3), 9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        state.Create();
        ASSERT_TRUE(Run(c.script));
        c.check(state);
    }
    // Google Test evaluates the streamed message only when the check fails, so front() is reached
    // only when reports has an entry.
    EXPECT_TRUE(reports.empty()) << reports.front();
}

// The layer-record area and the scene bytes around it.
std::vector<uint8_t> SceneBytes(lumeno::GameState& s) {
    // Gathers the two short byte ranges and the whole layer area up to kPanTarget. The record-only
    // test compares these bytes whole.
    std::vector<uint8_t> out(s.data() + 1194, s.data() + 1200);
    out.insert(out.end(), s.data() + 2197, s.data() + 2220);
    out.insert(out.end(), s.data() + st::kLayerImage, s.data() + st::kPanTarget + 2);
    return out;
}

// Runs each script twice from a new state and cleared sprites, once drawn and once with recordOnly
// set. The second run must draw no frame and must leave the same scene bytes.
TEST_F(SceneTest, RecordOnlyModeWritesTheSameRecordsWithoutFrames) {
    const char* scripts[] = {
        "bg1_fi bgA\nsp1 chA\nsp2_cf chB chC\nbg2_fi bgB chA\n",
        "bg1 bgA\nspx_ -1 bgB NOLOOP 1 0\nsp3_ chA chB chC\nbg1_cf bgB\nev1_fi bgA\n",
        "bg3_fi bgA chA chB\nexchg 1 2\nposi 3 5 5\nsp 2 chC FADE_OUT\nsp_fo\nsp4_ chA\nfade_out\n",
        "bg4_fi bgA chA chB chC\nslide_left4 chA\nbg1 bgA\nsp1_mode MODE_BEHIND\nsp1_ chB\n",
        "bg1_ bgA\nzoom_set 0 2 2 0 OBJECT_CENTER\nrotate_set 0 10 0 OBJECT_CENTER\nback_load chA 1\nef2 bgA bgB\n",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        state.Create();
        // Both runs start from the same empty sprites. An empty scene changes how a command runs,
        // since it skips the fade to black.
        for (auto& sp : pool) sp->Clear();
        ASSERT_TRUE(Run(script));
        std::vector<uint8_t> shown = SceneBytes(state);

        state.Create();
        for (auto& sp : pool) sp->Clear();
        frames = 0;
        cs.recordOnly = true;
        ASSERT_TRUE(Run(script));
        // recordOnly lives on the shared scene object, so it is cleared again before the next
        // script and the later tests.
        cs.recordOnly = false;
        EXPECT_EQ(frames, 0);
        EXPECT_EQ(SceneBytes(state), shown);
    }
}

TEST_F(SceneTest, CtrlFromTheInputScriptCutsTransitionsShort) {
    ASSERT_TRUE(Run("bg1_ bgA\nsp1_ chA\n"));
    // Ctrl is held from the input script's first entry on. Each of the fade's two halves then
    // jumps to its end after a single frame.
    ASSERT_TRUE(lumeno::platform::AddInputLine("0 key ctrl down"));
    frames = 0;
    ASSERT_TRUE(Run("bg1_fi bgB\n"));
    // One frame of the fade out and one of the fade in, each ending in its final state.
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(Name(0), "cg\\bgB.bmp");
    EXPECT_EQ(Sp(0).GetBrightness(), 255);
    EXPECT_FALSE(Sp(16).IsLoaded());
    EXPECT_EQ(Rec(0).Image(), "bgB");
    EXPECT_EQ(Rec(1).Image(), "");
}

TEST_F(SceneTest, ClickCancelsOnlyWithTheSetting) {
    ASSERT_TRUE(Run("bg1_ bgA\n"));
    for (bool cancel : {false, true}) {
        lumeno::Settings().Effect.ClickCancel = cancel;
        // A decide event waits before each run. With the setting on, fi ends after 1 frame instead
        // of 16. Either way variable C becomes 1.
        lumeno::InputEvents = lumeno::InDecide;
        state.SetVarOf('C', 0);
        frames = 0;
        ASSERT_TRUE(Run("fi\n"));
        EXPECT_EQ(frames, cancel ? 1 : 16);
        EXPECT_EQ(state.VarOf('C'), 1);
    }
}

TEST_F(SceneTest, BackgroundCommandsEdgeCases) {
    // The same background again behaves as FADE_NONE: characters and back pictures go at once.
    ASSERT_TRUE(Run("bg1_ bgA\nsp1_ chA\nsp -1 chC FADE_SET\n"));
    frames = 0;
    // BGA counts as the same picture as bgA, so the name match ignores case. That takes the
    // single-frame path, which also unloads slot 2, where sp -1 (position 5) put chC.
    ASSERT_TRUE(Run("bg1_fi BGA\n"));
    EXPECT_EQ(frames, 1);
    EXPECT_TRUE(Sp(0).IsLoaded());
    EXPECT_FALSE(Sp(16).IsLoaded());
    EXPECT_FALSE(Sp(2).IsLoaded());
    EXPECT_EQ(Rec(1).Image(), "");
    EXPECT_EQ(Rec(5).Image(), "");

    // An empty scene skips the fade to black.
    for (auto& sp : pool) sp->Clear();
    state.Create();
    frames = 0;
    // With the scene cleared, only the fade in runs: 16 frames.
    ASSERT_TRUE(Run("bg1_fi bgA\n"));
    EXPECT_EQ(frames, 16);

    // A cross-fade from nothing fades over a black box that goes away afterwards.
    for (auto& sp : pool) sp->Clear();
    state.Create();
    std::vector<uint32_t> mid;
    onFrame = [&] {
        if (frames == 8) mid = Frame();
    };
    frames = 0;
    ASSERT_TRUE(Run("bg1_cf bgA\n"));
    ASSERT_FALSE(mid.empty());
    // The frame buffer is 1024 pixels wide, so this is row 300, column 500. At frame 8 its red
    // channel must lie partway between black and the background red.
    uint32_t p = mid[300 * 1024 + 500];
    EXPECT_GT((p >> 16) & 0xFF, 0x20u);
    EXPECT_LT((p >> 16) & 0xFF, 0xC0u);
    EXPECT_FALSE(Sp(1).IsLoaded());
    // Slot 1 held the black box, which is gone. The top-left pixel then shows the background's red
    // alone.
    EXPECT_EQ(Frame()[0] & 0xFFFFFF, kRed & 0xFFFFFF);

    // A missing picture is reported and leaves the layer empty.
    ASSERT_TRUE(Run("sp1_ nothing\n"));
    EXPECT_EQ(Reported("ファイルが存在しない"), 1);
    EXPECT_FALSE(Sp(16).IsLoaded());
}

TEST_F(SceneTest, PictureNamesFromFlagsAndDefinitions) {
    const char text[] = "bgB";
    // Flags 100 to 103 take 'b', 'g', 'B' and the terminating zero, and &F100 reads the picture
    // name back from them.
    for (int k = 0; k < 4; ++k) state.SetFlag(100 + k, uint8_t(text[k]));
    ASSERT_TRUE(Run("bg1_ &F100\n"));
    EXPECT_EQ(Rec(0).Image(), "bgB");
    EXPECT_EQ(Name(0), "cg\\bgB.bmp");
    ASSERT_TRUE(Run("define 背景 bgA\nbg1_ 背景\nsp1_ NULL\n"));
    EXPECT_EQ(Rec(0).Image(), "bgA");
    EXPECT_EQ(Rec(1).Image(), "");
    // spx_ and back_load look for the layered picture first.
    WritePicture("both", 64, 64, Solid(64, 64, kRed));
    WriteLayered("both", 32, 32, {Solid(32, 32, kBlue)});
    // Position 2 (slot 12) gets the .bmp, while back_load into slot 14 takes the .psd. That slot
    // stays hidden until back_disp.
    ASSERT_TRUE(Run("sp 2 both FADE_SET\nback_load both 3\n"));
    EXPECT_EQ(Name(12), "cg\\both.bmp");
    EXPECT_EQ(Name(14), "cg\\both.psd");
    EXPECT_FALSE(Sp(14).IsVisible());
    ASSERT_TRUE(Run("back_disp 3\n"));
    EXPECT_TRUE(Sp(14).IsVisible());
}

TEST_F(SceneTest, Sp1ModeMovesPositionOne) {
    ASSERT_TRUE(Run("sp1_ chA\n"));
    EXPECT_EQ(Name(16), "cg\\chA.psd");
    // MODE_BEHIND moves position 1 from slot 16 to slot 10 and empties slot 16. The next sp1_ then
    // loads straight into slot 10.
    ASSERT_TRUE(Run("sp1_mode MODE_BEHIND\n"));
    EXPECT_EQ(Name(10), "cg\\chA.psd");
    EXPECT_FALSE(Sp(16).IsLoaded());
    ASSERT_TRUE(Run("sp1_ chB\n"));
    EXPECT_EQ(Name(10), "cg\\chB.psd");
    EXPECT_FALSE(Sp(16).IsLoaded());

    // With characters beside it, position 1 is reloaded in its new slot and slot 16 fades.
    ASSERT_TRUE(Run("sp2_ chA chC\nsp 1 chB FADE_SET\nposi 1 33 0\n"));
    frames = 0;
    // Going back to the front takes 16 frames. The picture keeps posi's X of 33 and full alpha,
    // and slot 10 is emptied.
    ASSERT_TRUE(Run("sp1_mode MODE_FRONT\n"));
    EXPECT_EQ(frames, 16);
    EXPECT_EQ(Name(16), "cg\\chB.psd");
    EXPECT_EQ(Sp(16).GetX(), 33);
    EXPECT_EQ(Sp(16).GetAlpha(), 255);
    EXPECT_FALSE(Sp(10).IsLoaded());
    ASSERT_TRUE(Run("sp1_mode SIDEWAYS\n"));
    // An unknown mode word gives exactly one parameter report.
    EXPECT_EQ(Reported("パラメータが不正"), 1);
}

TEST_F(SceneTest, ExchangeSwapsRecordsAndSprites) {
    // Position 2 uses slot 12 and position 3 slot 14. exchg swaps names, records and alpha, so 99
    // follows chC into slot 12.
    ASSERT_TRUE(Run("spl 2 chA FADE_SET\nspr 3 chC FADE_SET\nset_alpha 3 99\nexchg 2 3\n"));
    EXPECT_EQ(Rec(2).Image(), "chC");
    EXPECT_EQ(Rec(3).Image(), "chA");
    EXPECT_EQ(Rec(2).Alpha(), 99);
    EXPECT_EQ(Rec(3).Alpha(), 255);
    EXPECT_EQ(Name(12), "cg\\chC.psd");
    EXPECT_EQ(Name(14), "cg\\chA.psd");
    EXPECT_EQ(Sp(12).GetAlpha(), 99);
}

TEST_F(SceneTest, AlphaRampsAndDivisors) {
    // With the divisor /0 the alpha is set at once and the step stays 0.
    ASSERT_TRUE(Run("sp1_ chA\nalpha 1 128 /0\n"));
    EXPECT_EQ(Sp(16).GetAlpha(), 128);
    EXPECT_EQ(Sp(16).GetAlphaStep(), 0);
    EXPECT_EQ(Rec(1).Alpha(), 128);
    // Ramping from 128 to 0 over 16 gives a step of 128 / 16 = 8, downward.
    ASSERT_TRUE(Run("alpha 1 0 /16\n"));
    EXPECT_EQ(Sp(16).GetAlphaStep(), -8);
    frames = 0;
    ASSERT_TRUE(Run("alpha_wait 1\n"));
    EXPECT_EQ(frames, 17);  // 0 on the 16th frame; the ramp ends on the 17th, which would pass it
    EXPECT_EQ(Sp(16).GetAlpha(), 0);
    frames = 0;
    ASSERT_TRUE(Run("set_alpha2 1 100 30\n"));
    // Ramping from 0 to 100 in steps of 30 goes 30, 60, 90, then would reach 120, so it stops at
    // 100 on frame 4.
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(Sp(16).GetAlpha(), 100);
    // alpha keeps the script's sign: a step pointing away from the target passes it on the first
    // frame, which ends the ramp at the target.
    struct Case {
        const char* script;
        int step, alpha;
    } cases[] = {{"alpha 1 20 30", 30, 20}, {"alpha 1 200 -5", -5, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // After the 20-target case the sprite sits at 20. The second case's step of -5 then points
        // away from 200, so one frame puts it straight at 200.
        ASSERT_TRUE(Run(c.script));
        EXPECT_EQ(Sp(16).GetAlphaStep(), c.step);
        ASSERT_TRUE(lumeno::scene::PresentFrame(cs));
        EXPECT_EQ(Sp(16).GetAlpha(), c.alpha);
        EXPECT_EQ(Sp(16).GetAlphaStep(), 0);
    }
}

TEST_F(SceneTest, MotionsEndAtTheirTargets) {
    ASSERT_TRUE(Run("sp1_ chA\nmove_xyposi 1 100 40 10\n"));
    EXPECT_EQ(Sp(16).GetX(), 100);
    EXPECT_EQ(Sp(16).GetY(), 40);
    frames = 0;
    ASSERT_TRUE(Run("move_xyset 1 0 0 20 0 -10\nmove_xywait 1\n"));
    // move_xyset with -10 takes alpha from 255 down to 5 after 25 frames, and the 26th frame would
    // go below 0.
    EXPECT_EQ(frames, 26);  // the fade outlasts the 20-frame move: 255 down by 10 passes 0 on frame 26
    EXPECT_EQ(Sp(16).GetX(), 0);
    EXPECT_EQ(Sp(16).GetAlpha(), 0);
    ASSERT_TRUE(Run("move_yposi 1 -30 -7\n"));
    EXPECT_EQ(Sp(16).GetY(), -30);
    // move_yposi moves only the sprite, to -30. The position's record Y reads 0.
    EXPECT_EQ(Rec(1).Y(), 0);
}

TEST_F(SceneTest, CharacterCrossFadeBlendsMatchingPictures) {
    ASSERT_TRUE(Run("bg1_ bgA\nsp1_ chA\n"));
    const int x = Rec(1).X();
    std::vector<uint32_t> mid;
    onFrame = [&] {
        if (frames == 8) mid = Frame();
    };
    frames = 0;
    ASSERT_TRUE(Run("sp1_cf chB\n"));
    // Slot 17 holds the new picture during the blend and is empty once it finishes. The cross-fade
    // takes 16 frames.
    EXPECT_EQ(frames, 16);
    ASSERT_FALSE(mid.empty());
    // The eighth frame blends white over green by 7 x 16, with no background showing through.
    uint32_t p = mid[150 * 1024 + x + 100];
    EXPECT_NEAR(int((p >> 16) & 0xFF), 112, 3);
    // At frame 8 the weight is 7 x 16 = 112 of 255. Red goes from 0 toward 255, giving about 112.
    // Green mixes the old 160 at weight 143 with white at weight 112. Blue tracks red.
    EXPECT_NEAR(int((p >> 8) & 0xFF), (160 * 143 + 255 * 112) / 255, 3);
    EXPECT_EQ(int(p & 0xFF), int((p >> 16) & 0xFF));
    EXPECT_FALSE(Sp(17).IsLoaded());
    EXPECT_EQ(Sp(16).GetAlpha(), 255);
    ASSERT_TRUE(lumeno::scene::PresentFrame(cs));
    EXPECT_EQ(Frame()[150 * 1024 + x + 100] & 0xFFFFFF, 0xFFFFFFu);
    // The old picture shows where the new one is transparent, until the end.
    std::vector<uint32_t> half(200 * 300, 0);
    for (int y = 0; y < 300; ++y)
        for (int k = 0; k < 80; ++k) half[y * 200 + k] = kGreen;
    // Only the left 80 columns of chHalf are opaque. The column at x + 150 is transparent, so the
    // old white picture shows there until the blend ends.
    WriteLayered("chHalf", 200, 300, {half});
    mid.clear();
    frames = 0;
    ASSERT_TRUE(Run("sp1_cf chHalf\n"));
    ASSERT_FALSE(mid.empty());
    uint32_t right = mid[150 * 1024 + x + 150];
    EXPECT_GT(right & 0xFF, 0x60u);  // white still mixed in over the red background
    ASSERT_TRUE(lumeno::scene::PresentFrame(cs));
    EXPECT_EQ(Frame()[150 * 1024 + x + 150] & 0xFFFFFF, kRed & 0xFFFFFF);
    ASSERT_TRUE(Run("sp1_ chB\n"));
    // An unchanged position is left alone.
    frames = 0;
    // Cross-fading to the picture already shown still takes 16 frames, and slot 16 keeps chB.
    ASSERT_TRUE(Run("sp1_cf chB\n"));
    EXPECT_EQ(frames, 16);
    EXPECT_EQ(Name(16), "cg\\chB.psd");
}

TEST_F(SceneTest, RebuildFromRecordsMatchesTheShownScene) {
    ASSERT_TRUE(Run("bg1_ bgA\ndef_sp_left3 50\ndef_sp_center 400\ndef_sp_right3 700\nsp3_ chA chB chC\n"
                    "posi 3 720 200\nset_fade 2 128\nset_alpha 1 200\nspx_ -1 chC NOLOOP 0 0\nset_rgb4 50 0 0\n"
                    "sp4_ chC\nzoom_set 3 2 2 0 OBJECT_CENTER\n"));
    ASSERT_TRUE(lumeno::scene::PresentFrame(cs));
    std::vector<uint32_t> shown = Frame();
    std::vector<std::unique_ptr<Sprite>> fresh;
    // Each engine sprite pointer is pointed at a new blank sprite, so the rebuilt frame can only
    // come from the records.
    for (auto& p : Engine().sprites) {
        fresh.push_back(std::make_unique<Sprite>());
        p = fresh.back().get();
    }
    lumeno::scene::RebuildScene(cs);
    ASSERT_TRUE(lumeno::scene::PresentFrame(cs));
    std::vector<uint32_t> rebuilt = Frame();
    size_t diff = 0;
    // Counts the pixels that differ; the rebuilt frame must match exactly.
    for (size_t i = 0; i < shown.size(); ++i) diff += rebuilt[i] != shown[i];
    EXPECT_EQ(diff, 0u);
    // The tint of position 4 was applied again: its grey is redder than the untinted grey.
    EXPECT_GT((shown[50 * 1024 + 50] >> 16) & 0xFF, 0x80u);
    EXPECT_TRUE(Engine().sprites[18]->IsLoaded());
    // The pool pointers are put back before fresh is destroyed at the end of the test. Otherwise
    // the engine would keep pointers to freed sprites.
    for (auto& p : Engine().sprites) p = nullptr;
    for (size_t i = 0; i < pool.size(); ++i) Engine().sprites[i] = pool[i].get();
}

// The layer record of each position reads back every field as written, after all eight positions
// have been written with values of their own (a field that runs into its neighbour's place shows).
TEST(LayerRecordView, EveryFieldOfEveryPositionReadsBackItsOwnValue) {
    lumeno::GameState s;
    s.Create();
    // For example, position 3's field 5 gets 36. Adding 100, 150 or 200 keeps every byte field at
    // most 80 + 150 = 230, so no uint8_t cast wraps.
    auto v = [](int i, int field) { return 10 * i + field + 1; };  // 1 ... 88, distinct
    for (int i = 0; i < lumeno::scene::kPositions; ++i) {
        lumeno::scene::LayerRecord r(s, i);
        r.SetImage("pic" + std::to_string(i));
        // The negative X and VelocityY also check that the sign is kept.
        r.SetX(-v(i, 0));
        r.SetY(v(i, 1));
        r.SetBrightness(uint8_t(v(i, 2)));
        r.SetAlpha(uint8_t(v(i, 3)));
        r.SetScrollMode(uint8_t(v(i, 4)));
        r.SetVelocity(v(i, 5), -v(i, 6));
        r.SetAngle(int16_t(v(i, 7)));
        r.SetZoom(float(v(i, 8)) / 4, float(v(i, 9)) / 4);
        r.SetZoomMode(uint8_t(v(i, 0) + 100));
        r.SetRotationCentreMode(uint8_t(v(i, 1) + 100));
        r.SetLoopMode(uint8_t(v(i, 2) + 100));
        r.SetLoopInterval(uint8_t(v(i, 3) + 100));
        r.SetOrbit(float(v(i, 4)) / 8, int16_t(v(i, 5) + 100), int16_t(v(i, 6) + 100), int16_t(v(i, 7) + 100),
                   float(v(i, 8)) / 8);
        r.SetRain(int16_t(v(i, 9) + 100), int16_t(v(i, 0) + 200), uint8_t(v(i, 1) + 150), v(i, 2) + 200);
    }
    for (int i = 0; i < lumeno::scene::kPositions; ++i) {
        SCOPED_TRACE(i);
        lumeno::scene::LayerRecord r(s, i);
        EXPECT_EQ(r.Image(), "pic" + std::to_string(i));
        EXPECT_EQ(r.X(), -v(i, 0));
        EXPECT_EQ(r.Y(), v(i, 1));
        EXPECT_EQ(r.Brightness(), v(i, 2));
        EXPECT_EQ(r.Alpha(), v(i, 3));
        EXPECT_EQ(r.ScrollMode(), v(i, 4));
        EXPECT_EQ(r.VelocityX(), v(i, 5));
        EXPECT_EQ(r.VelocityY(), -v(i, 6));
        EXPECT_EQ(r.Angle(), v(i, 7));
        EXPECT_EQ(r.ZoomX(), float(v(i, 8)) / 4);
        EXPECT_EQ(r.ZoomY(), float(v(i, 9)) / 4);
        EXPECT_EQ(r.ZoomMode(), v(i, 0) + 100);
        EXPECT_EQ(r.RotationCentreMode(), v(i, 1) + 100);
        EXPECT_EQ(r.LoopMode(), v(i, 2) + 100);
        EXPECT_EQ(r.LoopInterval(), v(i, 3) + 100);
        EXPECT_EQ(r.OrbitStep(), float(v(i, 4)) / 8);
        EXPECT_EQ(r.OrbitTilt(), v(i, 5) + 100);
        EXPECT_EQ(r.OrbitRadiusX(), v(i, 6) + 100);
        EXPECT_EQ(r.OrbitRadiusY(), v(i, 7) + 100);
        EXPECT_EQ(r.OrbitAngle(), float(v(i, 8)) / 8);
        EXPECT_EQ(r.RainDrops(), v(i, 9) + 100);
        EXPECT_EQ(r.RainAngle(), v(i, 0) + 200);
        EXPECT_EQ(r.RainSpeed(), v(i, 1) + 150);
        EXPECT_EQ(r.RainColour(), v(i, 2) + 200);
    }
}

}  // namespace
}  // namespace scenetest

namespace scenetest {
namespace {

// The transition's own row blend gives what the pixel routine's cross-fade gives, transparent
// pixels included.
TEST(SceneBlend, RowBlendMatchesThePixelRoutine) {
    std::vector<uint32_t> a, b;
    // 4 alpha values of a, times 3 alpha values of b, times 4 colours, make 48 pixel pairs. b's
    // colour is XORed with 0x5A5A5A so that its channels differ from a's.
    for (uint32_t alphaA : {0u, 1u, 128u, 255u})
        for (uint32_t alphaB : {0u, 77u, 255u})
            for (uint32_t c : {0x000000u, 0x123456u, 0xFFFFFFu, 0xFF00FFu}) {
                a.push_back(alphaA << 24 | c);
                b.push_back(alphaB << 24 | (c ^ 0x5A5A5Au));
            }
    // Rows longer than the vector width and with a tail.
    for (int k = 0; k < 3; ++k) {
        a.insert(a.end(), a.begin(), a.begin() + 19);
        b.insert(b.end(), b.begin() + 5, b.begin() + 24);
    }
    // The three appends of 19 pixels each bring the row to 48 + 57 = 105.
    const int n = int(a.size());
    for (int t : {0, 1, 100, 128, 254, 255}) {
        std::vector<uint32_t> want(n), got(n);
        // CrossFade takes byte strides (n * 4) and a height of 1, so it blends one row of n
        // pixels. BlendRow is run with the same t, and t covers both ends, 0 and 255.
        lumeno::CrossFade(want.data(), n * 4, a.data(), n * 4, b.data(), n * 4, n, 1, t);
        lumeno::scene::BlendRow(got.data(), a.data(), b.data(), n, uint32_t(t));
        EXPECT_EQ(got, want) << t;
    }
}

}  // namespace
}  // namespace scenetest

namespace scenetest {
namespace {

TEST_F(SceneTest, SlidesMoveEveryCharacterOnePlace) {
    WriteLayered("chHalf", 200, 300, {Solid(200, 300, kBlue)});
    ASSERT_TRUE(Run("def_sp_left3 100\ndef_sp_center 400\ndef_sp_right3 700\nsp3_ chA chB chC\n"));
    frames = 0;
    // Every character moves one place left. chA at position 2 leaves, and chHalf comes in at
    // position 3.
    ASSERT_TRUE(Run("slide_left4 chHalf\n"));
    EXPECT_EQ(frames, 26);  // 25-frame moves; the fades by 10 pass their ends on frame 26
    struct Want {
        int index, slot;
        const char* name;
        int x;
    } wants[] = {{2, 12, "chB", 100}, {1, 16, "chC", 400}, {3, 14, "chHalf", 700}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(Rec(w.index).Image(), w.name);
        EXPECT_EQ(Rec(w.index).X(), w.x);
        EXPECT_EQ(Name(w.slot), std::string("cg\\") + w.name + ".psd");
        EXPECT_EQ(Sp(w.slot).GetX(), w.x);
        EXPECT_EQ(Sp(w.slot).GetAlpha(), 255);
    }
    EXPECT_EQ(Rec(4).Image(), "");
    EXPECT_FALSE(Sp(18).IsLoaded());
    // Sliding right brings the left one back from the left edge.
    ASSERT_TRUE(Run("slide_right4 chA\n"));
    EXPECT_EQ(Rec(2).Image(), "chA");
    EXPECT_EQ(Rec(1).Image(), "chB");
    EXPECT_EQ(Rec(3).Image(), "chC");
    EXPECT_EQ(Sp(12).GetX(), 100);
    EXPECT_EQ(Sp(14).GetX(), 700);
    EXPECT_FALSE(Sp(18).IsLoaded());
}

}  // namespace
}  // namespace scenetest
