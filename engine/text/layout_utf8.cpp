// The layout of a UTF-8 game's text: glyphs advance by the font's own widths, spaced scripts (Latin,
// Greek, Cyrillic, Hangul) break at spaces, Chinese and Japanese break at any character with the
// kinsoku rules, a word longer than the line breaks inside it, and an opening quote at a line start
// indents the lines after it. Shift-JIS games keep the cell layout of layout.cpp.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/layout.h"
#include "platform/encoding.h"

namespace lumeno::text {

namespace {

char32_t Decode(std::string_view s, size_t* n) {
    char32_t cp = 0xFFFD;
    *n = size_t(platform::DecodeUtf8Char(s, &cp));
    return cp;
}

bool InText(std::u32string_view set, char32_t cp) { return set.find(cp) != std::u32string_view::npos; }

// A list of def_indent or def_kinsoku holds characters one after another.
bool InList(const std::string* list, char32_t cp) {
    if (!list) return false;
    for (size_t i = 0; i < list->size();) {
        size_t n = 0;
        if (Decode(std::string_view(*list).substr(i), &n) == cp) return true;
        i += n ? n : 1;
    }
    return false;
}

// Characters never at a line start: closing marks, small kana, Chinese and full-width punctuation.
constexpr std::u32string_view kNoLineStart =
    U"!),.:;?]}\u00BB\u2019\u201D\u203A\u2026\u3001\u3002\u3005\u3009\u300B\u300D\u300F\u3011\u3015\u3017\u3019"
    U"\u301F\u30FB\u30FC\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u30A1\u30A3\u30A5\u30A7"
    U"\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6\uFF01\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D"
    U"\uFF5E\u301C";
// Characters never at a line end: opening marks.
constexpr std::u32string_view kNoLineEnd =
    U"([{\u00AB\u2018\u201C\u2039\u3008\u300A\u300C\u300E\u3010\u3014\u3016\u3018\u301D\uFF08\uFF3B\uFF5B";
// Opening quotes that indent the lines after them when a line starts with one.
constexpr std::u32string_view kOpeningQuotes =
    U"\"'\u00AB\u2018\u201C\u2039\u3008\u300A\u300C\u300E\u3010\uFF08";

// Chinese and Japanese characters: a line may break before any of them.
bool BreaksAnywhere(char32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x303F) || (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x31F0 && cp <= 0x31FF) ||
           (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

// Kanji and hanzi: a ruby's base in Chinese or Japanese is the run of them after the reading.
bool Ideograph(char32_t cp) {
    return (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0x20000 && cp <= 0x3FFFF) || cp == 0x3005;
}

// Combining marks ride on the character before them.
bool Combining(char32_t cp) {
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
           (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F) || cp == 0x3099 || cp == 0x309A;
}

// One piece of the text as laid out.
struct Piece {
    enum Kind { Glyph, Space, Newline, Ruby, NoDelay, BadEscape } kind = Glyph;
    std::string bytes;  // the character (Glyph, Space), the reading (Ruby), the escape (BadEscape)
    char32_t cp = 0;
    int advance = 0;
    bool breakBefore = false;  // a line may start at this piece
};

struct Utf8Layouter {
    const LayoutParams& p;
    LayoutSink& sink;
    int w, pitch, lineWidth;
    int x, y;
    int indentX;  // where wrapped lines start, -1 none
    bool delay;
    bool cut = false;

    Utf8Layouter(const LayoutParams& params, LayoutSink& s)
        : p(params), sink(s), w(params.cellW > 0 ? params.cellW : 1),
          pitch(params.cellW > 28 ? 72 : (params.pitch > 0 ? params.pitch : 1)),
          // the last cell of a line is kept for a closing mark, as in the cell layout
          lineWidth(std::max(1, (params.cols - 1) * (params.cellW > 0 ? params.cellW : 1))), x(params.startX),
          y(params.startY), indentX(params.indent >= 0 ? (params.indent + 1) * w : -1), delay(params.delay) {}

    int Advance(const std::string& ch, bool ruby) {
        int a = sink.Advance(ch.data(), int(ch.size()), ruby);
        if (a >= 0) return a;
        // a sink without a font: the cells of the Shift-JIS layout
        return ruby ? 14 : ch.size() > 1 ? w : w / 2;
    }

    int LineStart() const { return indentX >= 0 ? indentX : 0; }

    bool CheckRows() {
        if (y / pitch < p.rows) return true;
        cut = true;
        if (p.reportOverflow) sink.Error(1722, platform::Sj("メッセージがあふれました"), "");
        return false;
    }

    void NewLine() {
        y += pitch;
        x = LineStart();
    }

    // The text as pieces: names put in, escapes read, combining marks joined to their base.
    std::vector<Piece> Split(const char* s, size_t n) {
        std::string text(s, n);
        if (size_t z = text.find('\0'); z != std::string::npos) text.resize(z);
        const std::string given = platform::Sj("●名●"), family = platform::Sj("▲氏▲");
        std::string expanded;
        for (size_t i = 0; i < text.size();) {
            if (p.givenName && text.compare(i, given.size(), given) == 0) {
                expanded += *p.givenName;
                i += given.size();
            } else if (p.familyName && text.compare(i, family.size(), family) == 0) {
                expanded += *p.familyName;
                i += family.size();
            } else {
                expanded += text[i++];
            }
        }
        std::vector<Piece> out;
        std::string_view t = expanded;
        for (size_t i = 0; i < t.size();) {
            const char c = t[i];
            Piece piece;
            if (c == '\n') {
                piece.kind = Piece::Newline;
                ++i;
            } else if (c == '\r') {
                ++i;
                continue;
            } else if (c == '\\') {
                if (i + 1 >= t.size()) break;
                const char e = t[i + 1];
                if (e == 'n' || e == 'N') {
                    piece.kind = Piece::Newline;
                    i += 2;
                } else if (e == ' ') {
                    i += 2;
                    continue;
                } else {
                    size_t en = platform::CharBytes(t.substr(i + 1));
                    piece.kind = Piece::BadEscape;
                    piece.bytes = std::string(t.substr(i + 1, en));
                    i += 1 + en;
                }
            } else if (c == '$') {
                const char e = i + 1 < t.size() ? t[i + 1] : 0;
                if (e == 'r') {
                    size_t end = t.find('$', i + 2);
                    if (end == std::string_view::npos) end = t.size();
                    piece.kind = Piece::Ruby;
                    piece.bytes = std::string(t.substr(i + 2, end - i - 2));
                    i = end < t.size() ? end + 1 : end;
                } else if (e == 'n') {
                    piece.kind = Piece::NoDelay;
                    i += 2;
                } else {
                    ++i;  // the dollar is dropped
                    continue;
                }
            } else {
                size_t cn = 0;
                piece.cp = Decode(t.substr(i), &cn);
                piece.bytes = std::string(t.substr(i, cn));
                i += cn;
                if (Combining(piece.cp) && !out.empty() && out.back().kind == Piece::Glyph) {
                    out.back().bytes += piece.bytes;
                    continue;
                }
                piece.kind = (piece.cp == ' ' || piece.cp == 0x3000) ? Piece::Space : Piece::Glyph;
            }
            out.push_back(std::move(piece));
        }
        // Where a line may start: after a space, before and after a Chinese or Japanese character,
        // never before a closing mark nor after an opening one (nor inside a ruby's word).
        for (size_t k = 0; k < out.size(); ++k) {
            Piece& q = out[k];
            if (q.kind != Piece::Glyph) continue;
            const Piece* prev = nullptr;
            for (size_t j = k; j-- > 0;)
                if (out[j].kind != Piece::NoDelay) {
                    prev = &out[j];
                    break;
                }
            if (!prev || prev->kind == Piece::Ruby || prev->kind == Piece::Newline) continue;
            bool can = prev->kind == Piece::Space || BreaksAnywhere(q.cp) ||
                       (prev->kind == Piece::Glyph && BreaksAnywhere(prev->cp));
            if (p.rules) {
                if (InText(kNoLineStart, q.cp) || InList(p.kinsokuList, q.cp)) can = false;
                if (prev->kind == Piece::Glyph && InText(kNoLineEnd, prev->cp)) can = false;
            }
            q.breakBefore = can;
        }
        for (Piece& q : out)
            if (q.kind == Piece::Glyph || q.kind == Piece::Space)
                q.advance = Advance(q.bytes.substr(0, platform::CharBytes(q.bytes)), false);  // marks add none
        return out;
    }

    bool Draw(const Piece& q) {
        if (!CheckRows()) return false;
        sink.Glyph(q.bytes.data(), int(q.bytes.size()), x, y, false);
        if (delay && !sink.Delay()) delay = false;
        x += q.advance;
        return true;
    }

    // A reading over the word after it, centred, in the ruby font.
    void DrawRuby(const std::string& reading, int baseX, int baseW) {
        std::vector<std::pair<std::string, int>> chars;
        int total = 0;
        for (size_t i = 0; i < reading.size();) {
            size_t n = platform::CharBytes(std::string_view(reading).substr(i));
            std::string ch = reading.substr(i, n);
            i += n;
            int a = Advance(ch, true);
            chars.emplace_back(ch, a);
            total += a;
        }
        int rx = baseX + (baseW - total) / 2;
        for (auto& [ch, a] : chars) {
            if (ch != " ") sink.Glyph(ch.data(), int(ch.size()), rx, y - 14, true);
            rx += a;
        }
    }

    bool Closing(const Piece& g) const {
        return p.rules && g.kind == Piece::Glyph && (InText(kNoLineStart, g.cp) || InList(p.kinsokuList, g.cp));
    }

    void Run(const char* s, size_t n) {
        std::vector<Piece> pieces = Split(s, n);
        bool lineHasGlyph = x > LineStart();
        bool afterWrap = false;  // spaces at the start of a wrapped line are dropped
        for (size_t k = 0; k < pieces.size();) {
            const Piece& q = pieces[k];
            switch (q.kind) {
                case Piece::Newline:
                    if (!CheckRows()) return;
                    NewLine();
                    lineHasGlyph = false;
                    afterWrap = false;
                    ++k;
                    continue;
                case Piece::NoDelay:
                    delay = false;
                    ++k;
                    continue;
                case Piece::BadEscape:
                    sink.Error(1775, platform::Sj("不正な制御コード"), "[" + q.bytes + "]");
                    x += q.bytes.size() > 1 ? w : w / 2;  // shown as a space
                    ++k;
                    continue;
                case Piece::Space:
                    // a space that would end the line is dropped with the break
                    if (x + q.advance > lineWidth && lineHasGlyph) {
                        if (!CheckRows()) return;
                        NewLine();
                        lineHasGlyph = false;
                        afterWrap = true;
                    } else if (!(afterWrap && q.cp == ' ')) {
                        x += q.advance;
                    }
                    ++k;
                    continue;
                case Piece::Ruby:
                case Piece::Glyph: break;
            }
            // A word: this piece and the ones up to the next place a line may start (a ruby's
            // reading belongs to the word after it).
            size_t end = k + 1;
            if (q.kind == Piece::Ruby && end < pieces.size() && pieces[end].kind == Piece::Glyph &&
                Ideograph(pieces[end].cp)) {
                while (end < pieces.size() && pieces[end].kind == Piece::Glyph && Ideograph(pieces[end].cp)) ++end;
            }
            while (end < pieces.size() && pieces[end].kind == Piece::Glyph && !pieces[end].breakBefore) ++end;
            int width = 0;
            for (size_t j = k; j < end; ++j) width += pieces[j].kind == Piece::Glyph ? pieces[j].advance : 0;
            // a closing mark at the word's end may hang into the kept last cell
            int hanging = end > k && Closing(pieces[end - 1]) ? std::min(pieces[end - 1].advance, w) : 0;
            if (lineHasGlyph && x + width - hanging > lineWidth) {
                if (!CheckRows()) return;
                NewLine();
                lineHasGlyph = false;
                afterWrap = true;
            }
            // an opening quote at a line start: the lines after it start where its text does
            if (p.rules && !lineHasGlyph && x == LineStart() && indentX < 0 && q.kind == Piece::Glyph &&
                (InText(kOpeningQuotes, q.cp) || InList(p.indentList, q.cp)))
                indentX = x + q.advance;
            int baseX = x;
            for (size_t j = k; j < end; ++j) {
                const Piece& g = pieces[j];
                if (g.kind != Piece::Glyph) continue;
                // a word longer than the line breaks inside it
                if (lineHasGlyph && x + g.advance > lineWidth && !Closing(g)) {
                    if (!CheckRows()) return;
                    NewLine();
                    baseX = x;
                }
                if (!Draw(g)) return;
                lineHasGlyph = true;
                afterWrap = false;
            }
            if (q.kind == Piece::Ruby) DrawRuby(q.bytes, baseX, x - baseX);
            k = end;
        }
    }
};

}  // namespace

LayoutResult LayoutUtf8(const char* text, size_t length, const LayoutParams& p, LayoutSink& sink) {
    Utf8Layouter l(p, sink);
    if (text) l.Run(text, length);
    LayoutResult r;
    r.x = l.x;
    r.y = l.y;
    // the indent in cells, as the cell layout counts it (the cell before the text)
    r.indent = l.indentX >= 0 ? std::max(0, (l.indentX + l.w - 1) / l.w - 1) : -1;
    r.cut = l.cut;
    return r;
}

}  // namespace lumeno::text
