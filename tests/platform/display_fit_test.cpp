// The display-mode rules without a display: which modes the game lists, which one it picks first,
// where the picture lands on a screen and how a point of the window maps back into the picture.
#include <gtest/gtest.h>

#include "platform/display_fit.h"
#include "platform/encoding.h"

using namespace lumeno::platform;

namespace {

DisplayMode M(int w, int h, int hz, int bpp = 32, uint32_t flags = 0) { return {w, h, hz, bpp, flags}; }

}  // namespace

TEST(DisplayFit, FitRectAndScalesByScreenAndScalingRule) {
    struct Case {
        int W, H, fullType;
        bool software;
        bool hasRect;
        int l, t, r, b;
        float sx, sy;
    } cases[] = {
        // enlarged keeping the aspect ratio: 1.5625 and 1.5, the smaller for both
        {1600, 900, 1, false, true, 32, 0, 1568, 900, 1.5f, 1.5f},
        // enlarged to fill: each axis its own scale
        {1600, 900, 2, false, true, 0, 0, 1600, 900, 1.5625f, 1.5f},
        // the software path shows the real size centred, whatever the rule
        {1600, 900, 1, true, true, 288, 150, 1312, 750, 1.0f, 1.0f},
        {1600, 900, 2, true, true, 288, 150, 1312, 750, 1.0f, 1.0f},
        {1600, 900, 0, false, true, 288, 150, 1312, 750, 1.0f, 1.0f},
        // the picture's own size: no rectangle, nothing to convert
        {1024, 600, 1, false, false, 0, 0, 0, 0, 1.0f, 1.0f},
        {1024, 600, 0, true, false, 0, 0, 0, 0, 1.0f, 1.0f},
        // taller than wide in proportion: the width decides, bands above and below
        {1280, 768, 1, false, true, 0, 9, 1280, 759, 1.25f, 1.25f},
        {1280, 720, 1, false, true, 26, 0, 1254, 720, 1.2f, 1.2f},
        // an unknown rule counts as the real size
        {1280, 720, 7, false, true, 128, 60, 1152, 660, 1.0f, 1.0f},
        // odd sizes: halves truncated
        {1367, 769, 0, false, true, 171, 84, 1195, 684, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        DisplayFit f = ComputeFit(c.W, c.H, c.fullType, c.software);
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " rule " << c.fullType
                                        << (c.software ? " software" : ""));
        EXPECT_EQ(f.hasRect, c.hasRect);
        if (c.hasRect) {
            EXPECT_EQ(f.left, c.l);
            EXPECT_EQ(f.top, c.t);
            EXPECT_EQ(f.right, c.r);
            EXPECT_EQ(f.bottom, c.b);
        }
        EXPECT_FLOAT_EQ(f.scaleX, c.sx);
        EXPECT_FLOAT_EQ(f.scaleY, c.sy);
    }
}

TEST(DisplayFit, ResizedWindowFollowsTheRuleButNeverCutsThePictureOff) {
    struct Case {
        int W, H, fullType;
        bool software;
        int l, t, r, b;
    } cases[] = {
        {1600, 900, 0, false, 288, 150, 1312, 750},  // larger: the rule as in full screen
        {1600, 900, 1, false, 32, 0, 1568, 900},    {1600, 900, 1, true, 288, 150, 1312, 750},
        {800, 600, 0, false, 0, 66, 800, 534},   // narrower: shrunk keeping the aspect ratio
        {1024, 400, 0, true, 171, 0, 853, 400},  // lower, on the software path too
        {800, 300, 2, false, 144, 0, 656, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " rule " << c.fullType);
        DisplayFit f = ComputeWindowFit(c.W, c.H, c.fullType, c.software);
        EXPECT_TRUE(f.hasRect);
        EXPECT_EQ(f.left, c.l);
        EXPECT_EQ(f.top, c.t);
        EXPECT_EQ(f.right, c.r);
        EXPECT_EQ(f.bottom, c.b);
    }
    EXPECT_FALSE(ComputeWindowFit(1024, 600, 2, false).hasRect);
}

TEST(DisplayFit, ModeListKeepsUsableModesOnceEachInDisplayOrder) {
    const DisplayMode desktop = M(1920, 1080, 60);
    std::vector<DisplayMode> listed = {
        M(1920, 1080, 60),        // 1080 high: not a height the game uses
        M(1600, 900, 60),         // kept: 900 only at 1600 wide
        M(1280, 900, 60),         // 900 high but not 1600 wide
        M(1280, 768, 60),         // kept
        M(1280, 768, 75),         // kept: another rate is another line
        M(1280, 768, 60),         // the same size and rate again: once
        M(1000, 600, 60),         // too narrow
        M(1024, 600, 60, 16),     // not the desktop's depth
        M(1024, 600, 60, 32, 2),  // not the desktop's flags
        M(1024, 700, 60),         // a height the game does not use
        M(1024, 600, 60),         // kept
        M(1366, 720, 60),         // kept
    };
    std::vector<DisplayMode> table = BuildModeTable(listed, desktop);
    ASSERT_EQ(table.size(), 5u);
    const int want[5][3] = {{1600, 900, 60}, {1280, 768, 60}, {1280, 768, 75}, {1024, 600, 60}, {1366, 720, 60}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(table[i].width, want[i][0]) << i;
        EXPECT_EQ(table[i].height, want[i][1]) << i;
        EXPECT_EQ(table[i].refreshRate, want[i][2]) << i;
    }
    EXPECT_EQ(ToUtf8(ModeLine(table[1])), "1280 × 768 :  60Hz");
    EXPECT_EQ(ToUtf8(ModeLine(M(1024, 600, 120))), "1024 × 600 : 120Hz");

    // a display listing more than thirty usable modes: the first thirty
    std::vector<DisplayMode> many;
    for (int hz = 40; hz < 80; ++hz) many.push_back(M(1280, 720, hz));
    table = BuildModeTable(many, desktop);
    ASSERT_EQ(table.size(), 30u);
    EXPECT_EQ(table.back().refreshRate, 69);

    EXPECT_TRUE(BuildModeTable({M(1920, 1080, 60), M(800, 600, 60)}, desktop).empty());
}

TEST(DisplayFit, DefaultModeIsTheFirstFittingEntryInTableOrder) {
    struct Case {
        std::vector<DisplayMode> table;
        bool accelerated;
        int index, fullType;
    } cases[] = {
        // the first entry matching any of the sizes wins, whatever its size
        {{M(1600, 900, 60), M(1024, 600, 60)}, true, 0, 1},
        {{M(1366, 768, 60), M(1280, 768, 60), M(1024, 600, 60)}, true, 1, 1},
        {{M(1366, 768, 60), M(1024, 600, 60), M(1280, 720, 60)}, true, 1, -1},
        // the software path takes only the picture's own size
        {{M(1600, 900, 60), M(1024, 600, 60)}, false, 1, -1},
        {{M(1600, 900, 60), M(1280, 720, 60)}, false, 0, -1},
        {{}, true, 0, -1},
    };
    for (const Case& c : cases) {
        int fullType = -1;
        EXPECT_EQ(ChooseDefaultMode(c.table, c.accelerated, &fullType), c.index);
        EXPECT_EQ(fullType, c.fullType);
    }
}

TEST(DisplayFit, PictureOnDrawableAndPointsBackIntoThePicture) {
    struct Case {
        const char* what;
        DisplayFit fit;
        int canvasW, canvasH, drawW, drawH;
        PixelRect picture;
        double px, py;  // a drawable point
        int x, y;       // where it lies in the picture
    } cases[] = {
        {"window at the picture's size", {}, 1024, 600, 1024, 600, {0, 0, 1024, 600}, 1023, 599, 1023, 599},
        {"high-density window: two pixels a point", {}, 1024, 600, 2048, 1200, {0, 0, 2048, 1200}, 1025, 601, 512, 300},
        {"1600x900 mode, aspect kept",
         ComputeFit(1600, 900, 1, false),
         1600,
         900,
         1600,
         900,
         {32, 0, 1536, 900},
         32,
         0,
         0,
         0},
        {"1600x900 mode, aspect kept, right edge",
         ComputeFit(1600, 900, 1, false),
         1600,
         900,
         1600,
         900,
         {32, 0, 1536, 900},
         1567,
         899,
         1023,
         599},
        {"1600x900 mode, left border",
         ComputeFit(1600, 900, 1, false),
         1600,
         900,
         1600,
         900,
         {32, 0, 1536, 900},
         31,
         0,
         -1,
         0},
        {"1600x900 mode, filled",
         ComputeFit(1600, 900, 2, false),
         1600,
         900,
         1600,
         900,
         {0, 0, 1600, 900},
         800,
         450,
         512,
         300},
        {"software path centred",
         ComputeFit(1600, 900, 1, true),
         1600,
         900,
         1600,
         900,
         {288, 150, 1024, 600},
         288 + 5,
         150 + 7,
         5,
         7},
        // a 1024x600 mode the display would not switch to, shown on a 1920x1080 desktop as a monitor
        // shows a smaller mode: scaled 1.8, centred
        {"emulated 1024x600 mode",
         ComputeFit(1024, 600, 0, false),
         1024,
         600,
         1920,
         1080,
         {38, 0, 1844, 1080},
         38 + 19,
         18,
         10,
         10},
        // a 1280x720 mode with the aspect kept, emulated on a 1920x1200 desktop: 1.5 from the screen,
        // the fit inside it
        {"emulated 1280x720 mode",
         ComputeFit(1280, 720, 1, false),
         1280,
         720,
         1920,
         1200,
         {39, 60, 1842, 1080},
         39,
         60,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PixelRect p = PictureOnDrawable(c.fit, c.canvasW, c.canvasH, c.drawW, c.drawH);
        EXPECT_EQ(p, c.picture) << p.x << "," << p.y << " " << p.w << "x" << p.h;
        int x = 0, y = 0;
        DrawableToPicture(p, c.px, c.py, &x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

// The mouse on a high-density display: window points become drawable pixels before the picture's
// place on the drawable is applied, under every scaling rule and in the borders.
TEST(DisplayFit, WindowPointsMapThroughTheDrawableScaleIntoThePicture) {
    struct Case {
        const char* what;
        DisplayFit fit;
        int canvasW, canvasH, windowW, windowH, drawW, drawH;
        double wx, wy;
        int x, y;
    } cases[] = {
        {"window, two pixels a point: the middle", {}, 1024, 600, 1024, 600, 2048, 1200, 512, 300, 512, 300},
        {"window, two pixels a point: the last point", {}, 1024, 600, 1024, 600, 2048, 1200, 1023, 599, 1023, 599},
        {"window, one and a half pixels a point", {}, 1024, 600, 1024, 600, 1536, 900, 700, 10, 700, 10},
        {"window, one pixel a point", {}, 1024, 600, 1024, 600, 1024, 600, 512, 300, 512, 300},
        {"1600x900 aspect kept, two pixels a point: the middle", ComputeFit(1600, 900, 1, false), 1600, 900, 1600,
         900, 3200, 1800, 800, 450, 512, 300},
        {"1600x900 aspect kept: the picture's first point", ComputeFit(1600, 900, 1, false), 1600, 900, 1600, 900,
         3200, 1800, 32, 0, 0, 0},
        {"1600x900 aspect kept: the left border", ComputeFit(1600, 900, 1, false), 1600, 900, 1600, 900, 3200, 1800,
         31, 450, -1, 300},
        {"1600x900 filled: the last point", ComputeFit(1600, 900, 2, false), 1600, 900, 1600, 900, 3200, 1800, 1599,
         899, 1023, 599},
        {"1600x900 real size: inside", ComputeFit(1600, 900, 0, false), 1600, 900, 1600, 900, 3200, 1800, 293, 157, 5,
         7},
        {"1600x900 real size: the top border", ComputeFit(1600, 900, 0, false), 1600, 900, 1600, 900, 3200, 1800, 400,
         149, 112, -1},
        {"resized window 1280x800 aspect kept, two pixels a point", ComputeWindowFit(1280, 800, 1, false), 1280, 800,
         1280, 800, 2560, 1600, 640, 400, 512, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int x = 0, y = 0;
        WindowToPicture(c.fit, c.canvasW, c.canvasH, c.windowW, c.windowH, c.drawW, c.drawH, c.wx, c.wy, &x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}
