// The layout engine of the message text and its surface sink.
#include "engine/text/layout.h"

#include <algorithm>
#include <cstring>

#include "engine/common/settings.h"
#include "engine/render/surface.h"
#include "engine/render/pixels.h"
#include "engine/resources/system_error.h"
#include "platform/encoding.h"

namespace lumeno::text {

// ----- layout -------------------------------------------------------------------------------------

namespace {

// The list holds two-byte characters back to back, and only whole pairs are compared. A null list
// matches nothing.
bool InList(const std::string* list, const char* ch) {
    if (!list) return false;
    for (size_t i = 0; i + 1 < list->size(); i += 2)
        if ((*list)[i] == ch[0] && (*list)[i + 1] == ch[1]) return true;
    return false;
}

// Pen positions are in pixels. A double-byte character takes `w`, and a single byte takes `w / 2`.
// A `cellW` above 28 forces a pitch of 72, e.g. `cellW` 30 gives 72 whatever `params.pitch` is.
// Zero or negative values become 1, so the column and row divisions never divide by zero.
struct Layouter {
    const LayoutParams& p;
    LayoutSink& sink;
    int w, pitch;
    int x, y, indent;
    bool delay;
    bool skipLineFeed = false;
    bool cut = false;
    std::string fullSpace;

    Layouter(const LayoutParams& params, LayoutSink& s)
        : p(params), sink(s), w(params.cellW > 0 ? params.cellW : 1),
          pitch(params.cellW > 28 ? 72 : (params.pitch > 0 ? params.pitch : 1)), x(params.startX),
          y(params.startY), indent(params.indent), delay(params.delay), fullSpace(platform::Sj("　")) {}

    // Example: with pitch 32 and 3 rows, y = 96 is row 3 and overflows.
    bool Overflowing() const { return y / pitch >= p.rows; }

    // Before each character: past the last row the text is cut.
    bool CheckRows() {
        if (!Overflowing()) return true;
        cut = true;
        if (p.reportOverflow) sink.Error(1722, platform::Sj("メッセージがあふれました"), "");
        return false;
    }

    void NewLine() {
        y += pitch;
        // The pen returns to the indent column, e.g. indent 2 with w 24 gives x = 48, or to 0 when
        // no indent is set.
        x = indent >= 0 ? indent * w : 0;
    }

    void Drawn(const char* ch, int n, int gx, int gy) {
        sink.Glyph(ch, n, gx, gy, false);
        // After the sink's `Delay` returns false once, it is not called again for this layout.
        if (delay && !sink.Delay()) delay = false;
    }

    bool IsFullSpace(const char* ch) const { return ch[0] == fullSpace[0] && ch[1] == fullSpace[1]; }

    // One double-byte character; false when the text was cut.
    bool Double(const char* ch) {
        for (int attempt = 0;; ++attempt) {
            if (attempt > 0 && !CheckRows()) return false;
            int col = x / w;
            if (indent < 0 && p.rules && InList(p.indentList, ch)) indent = col;
            if (indent >= 0 && col == indent) {
                if (InList(p.indentList, ch)) {
                    Drawn(ch, 2, x, y);
                    x += w;
                    return true;
                }
                if (p.atLineStart) {
                    x += w;
                    col = x / w;
                }
            }
            // A fresh line that still starts at the last column takes the character anyway.
            if (col >= p.cols - 1 && attempt == 0) {
                if (!p.rules || InList(p.kinsokuList, ch)) {
                    if (!IsFullSpace(ch)) Drawn(ch, 2, x, y);
                    NewLine();
                    // The wrap has already made the new line, so a line feed that follows at once
                    // must not add a second one.
                    skipLineFeed = true;
                    return true;
                }
                NewLine();
                continue;
            }
            if (!IsFullSpace(ch)) Drawn(ch, 2, x, y);
            x += w;
            return true;
        }
    }

    // Example: w = 25 advances 12. A space advances without drawing.
    void Single(char c) {
        if (c != ' ') sink.Glyph(&c, 1, x, y, false);
        x += w / 2;
    }

    // A name in place of its placeholder: each character as if it stood in the text.
    bool Name(const std::string& name) {
        for (size_t i = 0; i < name.size();) {
            uint8_t c = uint8_t(name[i]);
            if (c == 0) break;
            if (i > 0 && !CheckRows()) return false;
            if (IsLeadByte(c) && i + 1 < name.size()) {
                if (!Double(name.data() + i)) return false;
                i += 2;
            } else {
                Single(char(c));
                ++i;
            }
        }
        return true;
    }

    // Ruby glyphs use the small font, 14 pixels above the line and 14 pixels apart. "-" and "+"
    // shift the ruby pen by 7 pixels, and other single bytes are skipped. The main pen does not
    // move. The closing "$" is consumed when present.
    void Ruby(const char* s, size_t n, size_t* i) {
        int rx = x, ry = y - 14;
        while (*i < n && s[*i] != '$' && s[*i] != 0) {
            uint8_t c = uint8_t(s[*i]);
            if (IsLeadByte(c) && *i + 1 < n) {
                if (rx / w >= p.cols - 1) {
                    rx = indent >= 0 ? (indent + 1) * w : 0;
                    ry += pitch;
                }
                sink.Glyph(s + *i, 2, rx, ry, true);
                rx += 14;
                *i += 2;
                continue;
            }
            if (c == '-') rx -= 7;
            else if (c == '+') rx += 7;
            ++*i;
        }
        if (*i < n && s[*i] == '$') ++*i;
    }

    void Run(const char* s, size_t n) {
        // Each placeholder is compared over 6 bytes. It is replaced only when the matching name is
        // supplied, and otherwise it is laid out as ordinary text.
        const std::string given = platform::Sj("●名●");
        const std::string family = platform::Sj("▲氏▲");
        size_t i = 0;
        while (i < n && s[i] != 0) {
            if (!CheckRows()) return;
            uint8_t c = uint8_t(s[i]);
            if (skipLineFeed) {
                skipLineFeed = false;
                if (c == '\n') {
                    ++i;
                    continue;
                }
            }
            if (c == '\n') {
                NewLine();
                ++i;
                continue;
            }
            if (c == '\r') {
                ++i;
                continue;
            }
            if (IsLeadByte(c)) {
                if (i + 1 >= n || s[i + 1] == 0) return;  // a lone lead byte at the end
                if (n - i >= 6 && std::memcmp(s + i, given.data(), 6) == 0 && p.givenName) {
                    if (!Name(*p.givenName)) return;
                    i += 6;
                    continue;
                }
                if (n - i >= 6 && std::memcmp(s + i, family.data(), 6) == 0 && p.familyName) {
                    if (!Name(*p.familyName)) return;
                    i += 6;
                    continue;
                }
                if (!Double(s + i)) return;
                i += 2;
                continue;
            }
            if (c == '\\') {
                if (i + 1 >= n || s[i + 1] == 0) return;
                char e = s[i + 1];
                if (e == 'n' || e == 'N') {
                    NewLine();
                    i += 2;
                } else if (e == ' ') {
                    i += 2;
                } else {
                    bool wide = IsLeadByte(uint8_t(e)) && i + 2 < n && s[i + 2] != 0;
                    std::string bad(s + i + 1, wide ? 2 : 1);
                    sink.Error(1775, platform::Sj("不正な制御コード"), "[" + bad + "]");
                    x += wide ? w : w / 2;  // shown as a space
                    i += wide ? 3 : 2;
                }
                continue;
            }
            // "$r" starts ruby, and "$n" switches the glyph delay off for the rest of the text.
            if (c == '$') {
                char e = (i + 1 < n) ? s[i + 1] : 0;
                if (e == 'r') {
                    i += 2;
                    Ruby(s, n, &i);
                } else if (e == 'n') {
                    delay = false;
                    i += 2;
                } else {
                    ++i;  // the dollar is dropped; the next character is handled normally
                }
                continue;
            }
            Single(char(c));
            ++i;
        }
    }
};

}  // namespace

// The returned pen position and indent let a caller continue where this text ended. Null text
// leaves them at the start values.
LayoutResult Layout(const char* text, size_t length, const LayoutParams& p, LayoutSink& sink) {
    if (platform::Utf8Game()) return LayoutUtf8(text, length, p, sink);
    Layouter l(p, sink);
    if (text) l.Run(text, length);
    LayoutResult r;
    r.x = l.x;
    r.y = l.y;
    r.indent = l.indent;
    r.cut = l.cut;
    return r;
}

// ----- surface sink -------------------------------------------------------------------------------

SurfaceSink::SurfaceSink(Surface* surface, TextFont* font, int originX, int originY, int cellW,
                         const TextColour& colour)
    : surface_(surface), font_(font), originX_(originX), originY_(originY), cellW_(cellW), colour_(colour),
      rim_(RimWanted()) {}

SurfaceSink::~SurfaceSink() { Flush(); }

// The surface is locked on first use and stays locked until `Flush`, which the destructor also
// calls. A failed lock makes `Glyph` draw nothing.
bool SurfaceSink::Open() {
    if (px_) return true;
    if (!surface_ || !surface_->IsReady()) return false;
    if (surface_->Lock(0, &pitch_, &px_) != 0) px_ = nullptr;
    return px_ != nullptr;
}

void SurfaceSink::Flush() {
    if (px_ && surface_) surface_->Unlock(0);
    px_ = nullptr;
}

// Ruby uses the small font. Nothing is drawn when the font is not ready, the lock fails or the
// font has no glyph. The rim covers 14 pixels for ruby and `cellW_` otherwise.
void SurfaceSink::Glyph(const char* bytes, int n, int x, int y, bool ruby) {
    TextFont* font = ruby ? &Fonts().small : font_;
    if (!font || !font->IsReady() || !Open()) return;
    const platform::GlyphBitmap* g = font->GlyphCp932(bytes, n);
    if (!g) return;
    int cx = originX_ + x, cy = originY_ + y;
    int w = surface_->GetWidth(), h = surface_->GetHeight();
    WriteGlyph(px_, w, h, pitch_, cx, cy, *g, font->Ascent(), colour_.level);
    // a UTF-8 character may carry combining marks: each drawn over it at the same pen position
    if (platform::Utf8Game()) {
        std::string_view rest(bytes, size_t(n));
        size_t first = platform::CharBytes(rest);
        for (size_t i = first; i < rest.size();) {
            size_t m = platform::CharBytes(rest.substr(i));
            if (const platform::GlyphBitmap* mark = font->GlyphCp932(bytes + i, int(m)))
                WriteGlyph(px_, w, h, pitch_, cx, cy, *mark, font->Ascent(), colour_.level);
            i += m;
        }
    }
    if (rim_) RimCell(px_, w, h, pitch_, cx, cy, ruby ? 14 : cellW_, colour_.rim);
}

int SurfaceSink::Advance(const char* bytes, int n, bool ruby) {
    TextFont* font = ruby ? &Fonts().small : font_;
    if (!font || !font->IsReady()) return -1;
    const platform::GlyphBitmap* g = font->GlyphCp932(bytes, n);
    // a character no font draws keeps the cell it would take
    if (!g) return -1;
    return g->advance;
}

// Every layout error is reported under the "SCRIPT" category with its number and detail.
void SurfaceSink::Error(int number, const char* message, const std::string& detail) {
    SystemError("SCRIPT", number, message, detail.c_str());
}

}  // namespace lumeno::text
