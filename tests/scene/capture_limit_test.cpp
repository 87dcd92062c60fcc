// Capture mode writes an image every second frame into the game folder; it must end by itself, with
// one report, at its image limit and when the disk runs short of free space.
#include "engine/render/render_hooks.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

int CaptureImages() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(fs::current_path())) {
        const std::string name = e.path().filename().string();
        if (name.size() == 11 && name[4] == '_' && name.substr(7) == ".bmp") ++n;
    }
    return n;
}

TEST_F(SceneTest, CaptureStopsOnceAtItsImageLimitAndWhenTheDiskRunsShort) {
    auto& limit = lumeno::render::CaptureLimit();
    const auto saved = limit;
    struct Case {
        int maxImages;
        uint64_t reserveBytes;
        int images;
    } cases[] = {
        {4, 0, 4},                          // the image limit
        {9000, uint64_t(1) << 62, 0},       // less free space than the reserve
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxImages);
        for (const auto& e : fs::directory_iterator(fs::current_path()))
            if (e.path().extension() == ".bmp") fs::remove(e.path());
        systemErrors.clear();
        limit.maxImages = c.maxImages;
        limit.reserveBytes = c.reserveBytes;
        ASSERT_TRUE(Run("bg1_ bgA\ncapture_start\n"));
        for (int f = 0; f < 20; ++f) dib->PresentFrame(1, 0, 0);  // shown frames, as the engine's
        EXPECT_EQ(CaptureImages(), c.images);
        EXPECT_FALSE(lumeno::render::CaptureMode());
        EXPECT_EQ(systemErrors, std::vector<int>{211});
    }
    limit = saved;
}

}  // namespace
}  // namespace scenetest
