// Message text through the layout engine into a small surface: escapes, ruby, placeholders, cut
// text and lone lead bytes must never write outside the surface or read past the text; an error
// the layout reports carries its message.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/surface.h"
#include "engine/text/layout.h"
#include "platform/encoding.h"

namespace {

class Sink : public lumeno::text::LayoutSink {
public:
    explicit Sink(Surface* bm) : bm_(bm) {}
    void Glyph(const char* bytes, int n, int x, int y, bool) override {
        // Exercise the glyph writer with a synthetic glyph at every placed position.
        static lumeno::platform::GlyphBitmap g = [] {
            lumeno::platform::GlyphBitmap b;
            b.width = 20;
            b.height = 24;
            b.originY = 22;
            for (int i = 0; i < b.width * b.height; ++i) b.coverage.push_back(uint8_t(i % 65));
            return b;
        }();
        (void)bytes, (void)n;
        lumeno::text::WriteGlyph(bm_->GetBits(0), bm_->GetWidth(), bm_->GetHeight(), bm_->GetWidth() * 4, x, y, g,
                                 24, 255);
        lumeno::text::RimCell(bm_->GetBits(0), bm_->GetWidth(), bm_->GetHeight(), bm_->GetWidth() * 4, x, y, 28,
                              0);
    }
    bool Delay() override { return true; }
    // A layout error box always names what went wrong.
    void Error(int, const char* message, const std::string&) override {
        if (!message || !*message) __builtin_trap();
    }

private:
    Surface* bm_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static Surface* bm = [] {
        auto* b = new Surface;
        b->Create(200, 120, 1, 0, 0);
        return b;
    }();
    static std::string indent = lumeno::platform::Sj("「（"), kinsoku = lumeno::platform::Sj("」。、");
    static std::string given = lumeno::platform::Sj("太郎"), family = lumeno::platform::Sj("山田");
    lumeno::text::LayoutParams p;
    p.cellW = 14 + data[0] % 80;
    p.cols = int(data[1] % 12) - 1;
    p.rows = int(data[2] % 6) - 1;
    p.indent = int(data[3] % 5) - 1;
    p.startX = (data[3] >> 4) * 7;
    p.delay = true;
    p.rules = data[0] & 1;
    p.reportOverflow = true;
    p.indentList = &indent;
    p.kinsokuList = &kinsoku;
    p.givenName = &given;
    p.familyName = &family;
    Sink sink(bm);
    std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
    lumeno::text::Layout(text.data(), text.size(), p, sink);
    return 0;
}

extern "C" void LumenoFuzzSeeds(std::vector<std::string>* seeds) {
    std::string head = {char(14), char(11), char(4), char(0)};
    for (const char* s : {"「あいうえおかきくけこさしすせそ」", "あ$rかな$漢字\\nい\\qう$n●名●▲氏▲", "ＡＢ\r\nab \\ c$x$"})
        seeds->push_back(head + lumeno::platform::ToCp932(s));
}
