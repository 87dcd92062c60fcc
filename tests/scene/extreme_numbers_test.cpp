// Every command word with the extreme numbers a careless or hostile script can write: INT_MIN,
// INT_MAX and 0 in every parameter place, after a scene with pictures in its layers, followed by a
// few drawn frames. The test suite runs under the sanitizers, so any overflow, bad shift or read out
// of bounds fails the case that reached it.
#include <climits>

#include "engine/flow/choices.h"
#include "engine/flow/extras.h"
#include "engine/flow/save_data.h"
#include "engine/flow/save_screen.h"
#include "engine/scene/misc_commands.h"
#include "engine/scene/scene_rebuild.h"
#include "engine/sound/sound_commands.h"
#include "engine/text/message.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

class ExtremeNumbersTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        lumeno::sound::RegisterSoundCommands();
        lumeno::misc::RegisterMiscCommands();
        lumeno::RegisterTextCommands();
        lumeno::flow::RegisterChoiceCommands();
        lumeno::flow::RegisterExtrasCommands();
        lumeno::flow::RegisterSaveDataCommands();
        lumeno::flow::RegisterSaveScreenCommands();
        // A word that waits for the player (a click wait, a choice, a screen of the extras) is let
        // go after a while the way a return to the title lets every waiting loop go.
        onFrame = [this] {
            if (++framesThisWord_ > 24) Engine().titleRequested = true;
        };
    }
    void TearDown() override {
        lumeno::ResetCommandTable();
        SceneTest::TearDown();
    }

    // Runs every word with `v` in each parameter place, and with a small layer or mode number first.
    void Sweep(const std::string& v) {
        std::string rest;
        for (int k = 0; k < 8; ++k) rest += " " + v;
        const std::string firsts[] = {v, "0", "1"};
        for (const std::string& word : lumeno::CommandWords()) {
            for (const std::string& first : firsts) {
                if (first == v && &first != &firsts[0]) continue;
                SCOPED_TRACE(word + " " + first + rest);
                framesThisWord_ = 0;
                auto& e = Engine();
                e.titleRequested = e.closing = false;
                state.Create();
                Run("bg1_ bgA\nsp3_ chA chB chC\n" + word + " " + first + rest + "\n");
                e.titleRequested = e.closing = false;
                // the sprites' motion, fades and zoom run while frames are drawn
                for (int f = 0; f < 2; ++f) cs.Frame();
                ++ran_;
            }
        }
        EXPECT_GE(ran_, 214 * 2);
    }

    int framesThisWord_ = 0;
    int ran_ = 0;
};

TEST_F(ExtremeNumbersTest, EveryWordWithIntMin) { Sweep(std::to_string(INT_MIN)); }
TEST_F(ExtremeNumbersTest, EveryWordWithIntMax) { Sweep(std::to_string(INT_MAX)); }
TEST_F(ExtremeNumbersTest, EveryWordWithZero) { Sweep("0"); }

// Words that reach their numbers' arithmetic only with a word or a registration beside them, which the
// sweep's all-number lines never give.
TEST_F(ExtremeNumbersTest, WordsWhoseNumbersNeedAWordBesideThem) {
    const std::string big = std::to_string(INT_MAX), small = std::to_string(INT_MIN);
    lumeno::flow::ResetChoices();
    for (const std::string& v : {big, small}) {
        const std::string cases[] = {
            "mosaic " + v + " MOSAIC_OUT\nmosaic " + v + " MOSAIC_IN\nmosaic " + v + " MOSAIC_OUTIN\n",
            "window_sel 1 " + v + " " + v + " " + v + " " + v + " " + v + " " + v + " " + v + " " + v + " " + v + " " +
                v + " sel " + v + " " + v + "\ndef_sel a\ndef_sel b\ndef_sel c\nselect2 1\n",
        };
        for (const std::string& script : cases) {
            SCOPED_TRACE(script);
            framesThisWord_ = 0;
            auto& e = Engine();
            e.titleRequested = e.closing = false;
            state.Create();
            Run("bg1_ bgA\nsp3_ chA chB chC\n" + script);
            e.titleRequested = e.closing = false;
            for (int f = 0; f < 2; ++f) cs.Frame();
        }
    }
    lumeno::flow::ResetChoices();
}

TEST_F(ExtremeNumbersTest, LayerRecordsWithExtremeNumbersAreRebuiltAndDrawn) {
    // A damaged save: every number of the eight layer records (places, velocities, fades, zoom,
    // rotation, orbit, rain) holds INT_MIN or INT_MAX; the pictures are real. Rebuilding the scene
    // from it and drawing frames must stay defined.
    for (int32_t v : {INT_MIN, INT_MAX}) {
        SCOPED_TRACE(v);
        state.Create();
        Run("bg1_ bgA\nsp3_ chA chB chC\n");
        for (size_t off = lumeno::state::kLayerX; off < lumeno::state::kLayerRainColour + 4 * 8; off += 4)
            state.PutI32(off, v);
        for (int i = 0; i < 8; i += 2) state.PutI16(lumeno::state::kLayerRainDrops + 2 * i, 0);  // pictures; odd layers rain
        lumeno::scene::RebuildScene(cs, true);
        for (int f = 0; f < 4; ++f) cs.Frame();
        EXPECT_TRUE(Sp(0).IsLoaded());
    }
}

}  // namespace
}  // namespace scenetest
