// Text layout and glyph drawing of a full message page (3 lines of 40 double-byte characters),
// against a standard software frame measured in the same run; and the first page of a font size
// whose glyphs are not cached yet.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/render/display_device.h"
#include "engine/render/surface.h"
#include "engine/render/sprite.h"
#include "engine/text/layout.h"
#include "platform/encoding.h"
#include "platform/host.h"

#include "standard_frame.h"
#include "timed_reporter.h"

namespace {

namespace text = lumeno::text;

// 120 different common characters, three lines of 40.
std::string PageText() {
    const char* lines[3] = {
        "吾輩は猫である名前はまだ無いどこで生れたかとんと見当がつかぬ何でも薄暗いじめじめした所でニャーニャー泣",
        "いていた事だけは記憶している吾輩はここで始めて人間というものを見たしかもあとで聞くとそれは書生という人",
        "間中で一番獰悪な種族であったそうだこの書生というのは時々我々を捕えて煮て食うという話である然しその当時",
    };
    std::string s;
    for (int i = 0; i < 3; ++i) {
        std::string l = lumeno::platform::ToCp932(lines[i]);
        s += l.substr(0, 80);
        if (i < 2) s += '\n';
    }
    return s;
}

text::LayoutParams PageParams() {
    static std::string indent = lumeno::platform::Sj("「"), kinsoku = lumeno::platform::Sj("」");
    text::LayoutParams p;
    p.cellW = 28;
    p.pitch = 36;
    p.cols = 41;
    p.rows = 3;
    p.indentList = &indent;
    p.kinsokuList = &kinsoku;
    return p;
}

void LayOutPage(Surface& box, text::TextFont& font, const std::string& page) {
    box.Fill(0, 0);
    text::SurfaceSink sink(&box, &font, 20, 30, 28, text::ColourState(0xFFFFFF));
    text::Layout(page, PageParams(), sink);
}

void TextPageWarm(benchmark::State& st) {
    text::TextFont font;
    font.Create(lumeno::platform::Sj("ＭＳ ゴシック"), 28, 0);
    Surface box;
    box.Create(1024, 150, 1, 0, 0);
    std::string page = PageText();
    LayOutPage(box, font, page);  // warm the glyph cache
    for (auto _ : st) LayOutPage(box, font, page);
    st.counters["glyphs"] = double(font.CachedGlyphs());
}
BENCHMARK(TextPageWarm)->Unit(benchmark::kMicrosecond);

// The first page in a font size never used before: the font is opened and every glyph rendered.
void TextPageColdFont(benchmark::State& st) {
    Surface box;
    box.Create(1024, 150, 1, 0, 0);
    std::string page = PageText();
    int size = 30;
    for (auto _ : st) {
        text::TextFont font;
        font.Create(lumeno::platform::Sj("ＭＳ ゴシック"), size, 0);
        LayOutPage(box, font, page);
        size = size == 60 ? 30 : size + 1;
    }
}
BENCHMARK(TextPageColdFont)->Unit(benchmark::kMillisecond);

// A standard software frame: opaque background, three alpha characters, a translucent window,
// a text layer and ten icons, composed into the back buffer.
// Unlike the scene of the other rendering benchmarks, every box is one flat colour, with transparent
// holes where it has alpha; the text layer is slot 34 and the icons are slots 50 to 59.
struct FrameScene : lumeno::bench::FrameDevice {
    static std::vector<uint32_t> Flat(int w, int h, uint32_t colour, bool alpha) {
        std::vector<uint32_t> px(size_t(w) * h);
        for (int i = 0; i < w * h; ++i) {
            uint32_t c = colour;
            if (alpha && ((i % w) * 7 + (i / w) * 3) % 11 < 3) c = 0;  // transparent holes
            px[i] = c;
        }
        return px;
    }
    static void Box(Sprite& s, int w, int h, uint32_t colour, bool alpha, int x, int y) {
        lumeno::bench::Box(s, w, h, Flat(w, h, colour, alpha), alpha, x, y);
    }

    FrameScene() {
        Box(*pool[0], 1024, 600, 0xFF336699u, false, 0, 0);
        for (int i = 0; i < 3; ++i) Box(*pool[10 + 2 * i], 400, 600, 0xFFC08060u, true, 312 * i, 0);
        Box(*pool[30], 1024, 200, 0xFF203060u, true, 0, 400);
        pool[30]->SetAlpha(160);
        Box(*pool[34], 1024, 200, 0xFFFFFFFFu, true, 0, 400);
        for (int i = 0; i < 10; ++i) Box(*pool[50 + i], 32, 32, 0xFF808080u, true, 600 + 36 * i, 560);
    }
};

void StandardFrame(benchmark::State& st) {
    FrameScene scene;
    for (auto _ : st) scene.dib->PresentFrame(1, 1, 1);
}
BENCHMARK(StandardFrame)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
    return lumeno::bench::RunHeadlessBenchmarks(argc, argv, [](lumeno::bench::Seconds& t) {
        if (t.count("TextPageWarm") && t.count("StandardFrame"))
            std::printf("\nfull page, warm cache / standard frame: %.3f frames (target <= 1)\n",
                        t["TextPageWarm"] / t["StandardFrame"]);
        if (t.count("TextPageColdFont"))
            std::printf("first page of a new font size: %.1f ms (target <= 50 ms)\n", t["TextPageColdFont"] * 1e3);
    });
}
