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

// The standard frame (background, three characters, the message window) composed whole.
void StandardFrame(benchmark::State& st) {
    lumeno::bench::StandardScene scene;
    for (auto _ : st) scene.Compose();
}
BENCHMARK(StandardFrame)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
    return lumeno::bench::RunHeadlessBenchmarks(argc, argv, [](lumeno::bench::Seconds& t) {
        if (t.count("TextPageWarm") && t.count("StandardFrame"))
            lumeno::bench::RatioLine("full page, warm cache / standard frame", t["TextPageWarm"] / t["StandardFrame"],
                                     " frames", '<', 1.0);
        if (t.count("TextPageColdFont"))
            lumeno::bench::RatioLine("first page of a new font size / standard frame",
                                     t["TextPageColdFont"] / t["StandardFrame"], " frames", '<', 10.0);
    });
}
