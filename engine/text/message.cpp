// The message window and its commands: window definitions, text pages, the name plate, novel mode.
// The click wait lives beside it in click_wait.cpp.
#include "engine/text/message.h"
#include "engine/text/message_parts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/audio/sound_device.h"
#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/records/name_list.h"
#include "engine/records/read_record.h"
#include "engine/render/display_device.h"
#include "engine/render/pixels.h"
#include "engine/render/render_hooks.h"
#include "engine/render/sprite.h"
#include "engine/text/layout.h"
#include "engine/script/commands.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "platform/encoding.h"
#include "platform/host.h"
#include "platform/video.h"

namespace lumeno {

using platform::Sj;

MessageWindow StartingMessageWindow() {
    MessageWindow w;
    w.indentList = Sj("「");
    w.kinsokuList = Sj("」");
    return w;
}

// Function-local static, so the window is built on first use and every function here shares one
// MessageWindow for the page, cursor, names, lists and hidden state.
MessageWindow& Message() {
    static MessageWindow m = StartingMessageWindow();
    return m;
}

MessageHooks& MsgHooks() {
    static MessageHooks h;
    return h;
}

namespace msgparts {

// Null when no interpreter is running; WindowValue then reads 0 and ApplyVisibilitySettings treats
// novel mode as off.
GameState* State() {
    Interpreter* cs = Engine().script;
    return cs ? cs->state : nullptr;
}

}  // namespace msgparts

using msgparts::ApplyVisibilitySettings;
using msgparts::State;

namespace {

// A missing slot is skipped; Clear empties the sprite but keeps the slot for later loads.
void Unload(int slot) {
    if (Sprite* s = SpriteAt(slot)) s->Clear();
}

// A definition block is the 64-byte picture name followed by ten 32-bit values at base + 64 + 4k
// for k 0..9; MakeActive copies those ten values as 40 bytes.
constexpr size_t kDefValues = 64;  // values follow the 64-byte picture name

// Only windows 0, 2 and 3 have blocks, and 0 means "no such window": CmdWindow reports it, while
// MakeActive and DefinedWindow return early.
size_t DefBase(int n) {
    switch (n) {
        case 0: return state::kWindowDef0;
        case 2: return state::kWindowDef2;
        case 3: return state::kWindowDef3;
        default: return 0;
    }
}

// Steps whole characters and stops at a NUL or before a character that would pass max, so a
// two-byte character is never split: with max 12, eleven single bytes and then a two-byte
// character give 11 bytes.
std::string CutName(const std::string& s, size_t max) {
    size_t i = 0;
    while (i < s.size() && s[i] != 0) {
        size_t n = platform::CharBytes(std::string_view(s).substr(i));
        if (i + n > max) break;
        i += n;
    }
    return s.substr(0, i);
}

// A null pointer, an empty name or "NULL" in any case all mean no picture.
bool IsNullName(const char* name) { return !name || !*name || EqualsNoCase(name, "NULL"); }

// Blackens a sprite's pixels, keeping their alpha.
void Blacken(Sprite* s) {
    Surface* bm = s ? s->GetBitmap() : nullptr;
    if (!bm) return;
    for (int f = 0; f < bm->GetFrameCount(); ++f) {
        int pitch = 0;
        uint32_t* px = nullptr;
        // A frame whose lock fails is skipped and the other frames are still blackened.
        if (bm->Lock(f, &pitch, &px) != 0 || !px) continue;
        for (int y = 0; y < bm->GetHeight(); ++y)
            SetRgbKeepAlpha(reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(px) + ptrdiff_t(y) * pitch), 0, 0, 0,
                            bm->GetWidth());
        bm->Unlock(f);
    }
}

// A window picture: ".bmp" first, then ".psd" (missing: script error); "_F" overlay when present.
bool LoadWindowPicture(Interpreter& cs, const char* name, int slot, int overlaySlot, int x, int y) {
    // A name too long for the buffer is truncated by snprintf, and the shortened path then fails
    // the existence check.
    char path[160];
    std::snprintf(path, sizeof path, "cg\\%s.bmp", name);
    // The .bmp wins when both exist; false from here or from a failed load tells the caller no
    // picture was placed.
    if (!cs.FileExists(path, true)) {
        std::snprintf(path, sizeof path, "cg\\%s.psd", name);
        if (!cs.FileExists(path, false)) return false;
    }
    Sprite* s = SpriteAt(slot);
    if (!s || !s->LoadPicture(path, 0)) return false;
    // A blackened picture is made fully opaque when the background is off; otherwise the Window
    // alpha setting applies.
    bool dark = Settings().Window.Black || Runtime().backgroundOff;
    if (dark) Blacken(s);
    s->SetPosition(x, y);
    s->SetAlpha(Runtime().backgroundOff ? 255 : Settings().Window.Alpha);
    // The overlay is optional: if it is missing or fails to load, the call still returns true.
    std::snprintf(path, sizeof path, "cg\\%s_F.psd", name);
    if (cs.FileExists(path, true)) {
        Sprite* o = SpriteAt(overlaySlot);
        if (o && o->LoadPicture(path, 0)) o->SetPosition(x, y);
    }
    return true;
}

void DrawWindowGraphics(Interpreter& cs) {
    // Unloading first means a NULL name or record-only mode leaves no earlier window picture on
    // screen.
    Unload(slot::kWindowPicture);
    Unload(slot::kWindowOverlay);
    GameState* st = cs.state;
    if (!st || cs.recordOnly) return;
    char name[64];
    // The stored field may fill all 64 bytes without a terminator, so only 63 bytes are copied and
    // then terminated.
    std::memcpy(name, st->data() + state::kWindowPicture, 63);
    name[63] = 0;
    if (IsNullName(name)) return;
    // The picture goes at active values 0 + 4 and 1 + 5: the window origin plus the picture
    // offset.
    LoadWindowPicture(cs, name, slot::kWindowPicture, slot::kWindowOverlay, ActiveWindow(0) + ActiveWindow(4),
                      ActiveWindow(1) + ActiveWindow(5));
    // Loading makes a sprite visible by its own rules, so the settings and novel mode are applied
    // again after it.
    ApplyVisibilitySettings();
}

// Copies definition n into the active area, name first and then the ten values, which ActiveWindow
// reads from then on; an unknown n changes nothing.
void MakeActive(GameState* st, int n) {
    size_t base = DefBase(n);
    if (!st || !base) return;
    std::memmove(st->data() + state::kWindowPicture, st->data() + base, 64);
    std::memmove(st->data() + state::kWindowGeometry, st->data() + base + kDefValues, 40);
}

// ----- text box and cursor ----------------------------------------------------------------------------

int TextSize(const GameState* st) { return text::MessageFontHeight(st ? st->Flag(state::kFlagMessageSize) : 0); }

// Reuses the text box when it is already scene-wide and active value 3 (clamped 1..4096) tall, and
// otherwise creates it again. In record-only mode a fitting box is not wiped now; boxNeedsClear
// makes ShowText wipe it before the next real draw.
void StartPage(GameState* st, bool recordOnly) {
    auto& m = Message();
    m.page.clear();
    int d3 = std::clamp(ActiveWindow(3), 1, 4096);
    Sprite* box = SpriteAt(slot::kTextBox);
    if (box) {
        bool fits = box->IsLoaded() && box->GetWidth() == kSceneWidth && box->GetHeight() == d3;
        m.boxNeedsClear = fits && recordOnly;
        if (fits && box->GetBitmap()) {
            if (!recordOnly) box->GetBitmap()->Fill(0, 0);
        } else if (box->CreateBox(kSceneWidth, d3, 1, 0, 0)) {
            box->GetBitmap()->Fill(0, 0);
        }
        if (box->IsLoaded()) {
            box->SetHasAlpha(1);
            // The box spans the scene at x 0 and at the window's top, active value 1; text inside
            // it is placed through the sink's origin.
            box->SetPosition(0, ActiveWindow(1));
            box->SetVisible(!m.hidden);
        }
    }
    // The cursor goes back to the first line's start (values 0 + 6, top at 7), and indent -1 means
    // no hanging indent carries into the new page.
    m.cursorX = ActiveWindow(0) + ActiveWindow(6);
    m.cursorY = ActiveWindow(7);
    m.indent = -1;
    (void)st;
}

// Covers every slot from kPlateBoard through kNameBox; nameAllocated drops until a window 2
// definition sets it again.
void ClearPlate() {
    auto& m = Message();
    m.nameAllocated = false;
    for (int k = slot::kPlateBoard; k <= slot::kNameBox; ++k) Unload(k);
}

// A surface sink that waits frames_ frames after each drawn glyph; returning false tells the
// layout to draw the rest without calling Delay again.
class DelaySink : public text::SurfaceSink {
public:
    DelaySink(Interpreter& cs, Surface* surface, text::TextFont* font, int ox, int oy, int cellW,
              const text::TextColour& colour, int frames)
        : SurfaceSink(surface, font, ox, oy, cellW, colour), cs_(cs), frames_(frames) {}

    // The typing delay: pump first; a click, Ctrl or skip mode shows the rest at once.
    bool Delay() override {
        // Zero frames, as in record-only or instant drawing, shows the whole text at once.
        if (frames_ <= 0) return false;
        auto& e = Engine();
        // The pixels drawn so far reach the texture before the frames run, so each glyph appears
        // while the layout waits.
        Flush();
        for (int k = 0; k < frames_; ++k) {
            if (!cs_.Pump() || e.closing || e.titleRequested) return false;
            // A click is consumed and also ends auto and skip modes, so it completes only this
            // text and is not taken as the next click wait.
            if (InputEvents & InDecide) {
                InputConsumeAll();
                setAutoMode(false);
                setSkipMode(false);
                return false;
            }
            // Holding the fast key or being in skip mode completes the text without consuming any
            // input.
            if ((InputHeld & InFast) || skipMode()) return false;
            cs_.Frame();
        }
        return true;
    }

private:
    Interpreter& cs_;
    int frames_;
};

void DrawNamePlate(Interpreter& cs) {
    auto& m = Message();
    GameState* st = cs.state;
    for (int k = slot::kPlateBoard; k <= slot::kNameBox; ++k) Unload(k);
    // The plate slots are emptied even when there is no speaker, so a nameless message drops the
    // last name.
    if (!st || m.speakerName.empty()) return;
    const std::string& name = m.speakerName;
    int bytes = int(name.size());
    // A leading placeholder counts as the name it stands for.
    int shown = bytes;
    // A leading placeholder is counted as 6 bytes, with the stored name's length in its place: a
    // 10-byte name string that starts with the given-name placeholder and a given name of 8 bytes
    // give 10 - 6 + 8 = 12.
    if (name.compare(0, 6, Sj("●名●")) == 0) shown = bytes - 6 + int(m.givenName.size());
    else if (name.compare(0, 6, Sj("▲氏▲")) == 0) shown = bytes - 6 + int(m.familyName.size());
    int d0 = ActiveWindow(0), d1 = ActiveWindow(1);
    char pic[64];
    std::memcpy(pic, st->data() + state::kWindowDef2, 63);
    pic[63] = 0;
    if (!IsNullName(pic))
        LoadWindowPicture(cs, pic, slot::kPlate, slot::kPlateOverlay, d0 + NameWindow(0) + NameWindow(4),
                          d1 + NameWindow(1) + NameWindow(5));
    // a UTF-8 game's name is as wide as its glyphs: measured by laying it out on one line
    int shownPx = shown * 14;
    // The name is measured on one 4096-column row with no surface; the returned x is its width,
    // e.g. 100 pixels gives shown (100 + 13) / 14 = 8.
    if (platform::Utf8Game()) {
        text::LayoutParams one;
        one.cellW = 28;
        one.cols = 4096;
        one.rows = 1;
        one.rules = false;
        one.givenName = &m.givenName;
        one.familyName = &m.familyName;
        text::SurfaceSink measure(nullptr, &text::Fonts().large, 0, 0, 28, text::ColourState(0xFFFFFF));
        shownPx = text::Layout(name, one, measure).x;
        shown = (shownPx + 13) / 14;
    }
    int x = d0 + NameWindow(0) + NameWindow(6);
    // Centring puts the name's middle at name value 8 counted in 14-pixel units: with value 10 and
    // a 84-pixel name, x moves by 140 - 42 = 98.
    if (m.nameCenter) x += NameWindow(8) * 14 - shownPx / 2;
    int y = d1 + NameWindow(1) + NameWindow(7);
    Sprite* box = SpriteAt(slot::kNameBox);
    // A 28-pixel margin is added to both sizes; the height comes from name value 3, clamped to
    // 1..4096.
    int bw = shownPx + 28, bh = std::clamp(NameWindow(3) + 28, 1, 4096);
    if (!box || !box->CreateBox(std::min(bw, 4096), std::min(bh, 4096), 1, 0, 0)) return;
    box->GetBitmap()->Fill(0, 0);
    box->SetHasAlpha(1);
    box->SetPosition(x, y);
    box->SetVisible(!m.hidden);
    text::LayoutParams p;
    p.cellW = 28;
    p.pitch = 36;
    // A Shift-JIS name of 14 bytes gets 8 columns, one above the 7 cells it fills; a UTF-8 name
    // gets a row wide enough never to wrap.
    p.cols = platform::Utf8Game() ? 4096 : std::max(1, shown / 2 + 1);
    // Name value 9 gives the row count, but never less than one.
    p.rows = std::max(1, NameWindow(9));
    p.rules = false;
    p.givenName = &m.givenName;
    p.familyName = &m.familyName;
    text::SurfaceSink sink(box->GetBitmap(), &text::Fonts().large, 0, 0, 28, text::ColourState(0xFFFFFF));
    text::Layout(name, p, sink);
    ApplyVisibilitySettings();
}

// Lays out new text into the text box at the cursor (typing it out unless `instant`).
void DrawText(Interpreter& cs, const std::string& newText, int colour, bool instant = false) {
    auto& m = Message();
    GameState* st = cs.state;
    int size = TextSize(st);
    int lineStart = ActiveWindow(0) + ActiveWindow(6);
    std::string text;
    int startX = 0;
    // A UTF-8 game resumes mid-line at the cursor's pixel offset, handed to the layout as startX.
    if (m.cursorX != lineStart && platform::Utf8Game()) {
        // glyphs of their own widths: the layout starts at the cursor itself
        startX = m.cursorX - lineStart;
        m.cursorX = lineStart;
    } else if (m.cursorX != lineStart) {
        // Continue mid-line: full-width spaces up to the cursor, counted in cells of the text size.
        int n = (m.cursorX - lineStart) / std::max(1, size) - (m.indent >= 0 ? 1 : 0);
        for (int k = 0; k < n; ++k) text += Sj("　");
        // The offset now lives in startX or in the spaces, so the cursor returns to the line start
        // before the layout adds it back.
        m.cursorX = lineStart;
    }
    text += newText;
    Sprite* layout = SpriteAt(slot::kTextLayout);
    // The layout sprite is made from the whole text, spaces included, and is hidden again at the
    // end of this call.
    if (layout) {
        layout->CreateTextSprite(text.c_str(), &text::Fonts().message, colour, size, 36, 0, 0, 0);
    }
    Sprite* box = SpriteAt(slot::kTextBox);
    if (!box || !box->IsLoaded()) return;
    text::LayoutParams p;
    p.cellW = size;
    p.pitch = 36;
    p.cols = ActiveWindow(8);
    p.rows = ActiveWindow(9);
    p.startX = startX;
    // The layout's origin is the first line's start at active value 7, so startY is the cursor's
    // distance below it.
    p.startY = m.cursorY - ActiveWindow(7);
    p.indent = m.indent;
    p.atLineStart = true;
    p.rules = true;
    p.reportOverflow = Engine().debugMode;
    p.indentList = &m.indentList;
    p.kinsokuList = &m.kinsokuList;
    p.givenName = &m.givenName;
    p.familyName = &m.familyName;
    // Message speed 40 gives 5 frames per glyph; record-only or instant drawing gives 0, which
    // also leaves p.delay off.
    int frames = cs.recordOnly || instant ? 0 : Settings().Message.Speed / 8;
    p.delay = frames > 0;
    DelaySink sink(cs, box->GetBitmap(), &text::Fonts().message, lineStart, ActiveWindow(7), size,
                   text::ColourState(colour), frames);
    text::LayoutResult r = text::Layout(text, p, sink);
    sink.Flush();
    // In debug mode an overflow also ends skip mode, so the text that overflowed stays on screen.
    if (r.cut && Engine().debugMode) setSkipMode(false);
    // The layout result is turned back into absolute cursor coordinates, and its indent carries
    // into the next DrawText on this page.
    m.cursorX = lineStart + r.x;
    m.cursorY = ActiveWindow(7) + r.y;
    m.indent = r.indent;
    if (layout) layout->SetVisible(0);
}

}  // namespace

// Unlike the layout, this always replaces both placeholders, using an empty string when no name is
// set. It steps whole characters, so a match can never start on the trail byte of a two-byte
// character.
std::string ReplacePlaceholders(const std::string& s) {
    auto& m = Message();
    const std::string given = Sj("●名●"), family = Sj("▲氏▲");
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s.compare(i, given.size(), given) == 0) {
            out += m.givenName;
            i += given.size();
        } else if (s.compare(i, family.size(), family) == 0) {
            out += m.familyName;
            i += family.size();
        } else {
            size_t n = platform::CharBytes(std::string_view(s).substr(i));
            out.append(s, i, n);
            i += n;
        }
    }
    return out;
}

namespace {

// ----- commands -----------------------------------------------------------------------------------

int Num(Interpreter& cs) { return cs.ReadNumber(); }

// Parameters arrive as n, values 0, 1, 2, 3, 6, 7, 8, 9, the picture, then values 4 and 5, and are
// stored in order 0..9.
bool CmdWindow(Interpreter& cs) {
    cs.SkipCommandWord();
    int n = Num(cs);
    int v[10];
    v[0] = Num(cs);
    v[1] = Num(cs);
    v[2] = Num(cs);
    v[3] = Num(cs);
    v[6] = Num(cs);
    v[7] = Num(cs);
    v[8] = Num(cs);
    v[9] = Num(cs);
    std::string pic = cs.ReadParam();
    v[4] = Num(cs);
    v[5] = Num(cs);
    GameState* st = cs.state;
    auto& m = Message();
    m.inGame = true;
    size_t base = DefBase(n);
    // All parameters have already been read, so an unsupported number is reported and the script
    // goes on after the command.
    if (!base) {
        char num[16];
        std::snprintf(num, sizeof num, "%d", n);
        cs.ReportHere(Sj("現在サポートされていないウィンドウＮｏ．"), num);
        return true;
    }
    if (!st) return true;
    st->PutText(base, 64, pic.c_str());
    for (int k = 0; k < 10; ++k) st->PutI32(base + kDefValues + 4 * size_t(k), v[k]);
    // Window 0 becomes active at once, with a fresh page and its pictures drawn. Window 2 holds
    // the name plate's geometry (NameWindow reads it), so the speaker is cleared. Window 3 is only
    // stored, until window0_set or novel mode makes it active.
    if (n == 0) {
        MakeActive(st, 0);
        st->PutU8(state::kWindowOff, 0);
        m.page.clear();
        m.page.reserve(MessageWindow::kPageSize);
        m.pageAllocated = true;
        m.newPage = true;
        DrawWindowGraphics(cs);
    } else if (n == 2) {
        m.speakerName.clear();
        m.nameAllocated = true;
    }
    return true;
}

bool CmdWindow0Set(Interpreter& cs) {
    cs.SkipCommandWord();
    int flag = Num(cs);
    // Any nonzero flag selects window 3, and 0 selects window 0; the pictures are redrawn from the
    // new active name.
    MakeActive(cs.state, flag ? 3 : 0);
    DrawWindowGraphics(cs);
    return true;
}

// A text line whose words are separated by spaces: one that starts with a backquote (in every
// game; the backquote is not shown) or, in a UTF-8 game, with any character outside ASCII. Its
// text is the whole line, not its first word.
bool WholeLineText(uint8_t c) { return c == '`' || (c >= 0x80 && platform::Utf8Game()); }

// The rest of the current line from the reading position (trailing blanks dropped, a leading
// backquote too); the position moves to the line's end.
std::string TakeLine(Interpreter& cs) {
    // Reads to the line break or to kLineSize - 1 bytes, whichever comes first; anything past the
    // cap stays for the next read.
    const uint8_t* t = cs.text();
    int32_t end = cs.pos;
    while (end < cs.size && t[end] != '\r' && t[end] != '\n' && end - cs.pos < Interpreter::kLineSize - 1) ++end;
    std::string line(reinterpret_cast<const char*>(t + cs.pos), size_t(end - cs.pos));
    cs.pos = end;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    // The backquote is removed only after trailing blanks are trimmed, so a line holding just the
    // backquote becomes empty.
    if (!line.empty() && line[0] == '`') line.erase(0, 1);
    return line;
}

bool CmdTextLine(Interpreter& cs) {
    // Consecutive text lines form one message: a token that ends its line is joined with the next
    // line's first token when that one starts with a two-byte character.
    std::string text;
    // A whole-line text takes the rest of its line; otherwise only the current token is the text.
    if (WholeLineText(uint8_t(cs.token[0]))) {
        text = TakeLine(cs);
    } else {
        text = cs.token;
        cs.SkipCommandWord();
    }
    const uint8_t* t = cs.text();
    for (;;) {
        // Joining is tried only when nothing but blanks remains before this line's break.
        int p = cs.pos;
        while (p < cs.size && (t[p] == ' ' || t[p] == '\t')) ++p;
        if (!(p < cs.size && (t[p] == '\r' || t[p] == '\n'))) break;
        int savedPos = cs.pos, savedLine = cs.line;
        char next[Interpreter::kLineSize];
        // Peeking may move the position and line count; both are restored whenever the next line
        // is not joined.
        cs.PeekToken(next, sizeof next);
        const uint8_t first = uint8_t(next[0]);
        // The next token must be on the very next line and start a text line: a blank line between
        // makes the count jump by two and ends the message.
        if (cs.line != savedLine + 1 || !(Interpreter::IsScriptLeadByte(first) || WholeLineText(first))) {
            cs.pos = savedPos;
            cs.line = savedLine;
            break;
        }
        cs.ReadLineText();
        text += '\n';
        if (WholeLineText(first)) {
            text += TakeLine(cs);
        } else {
            size_t len = std::strlen(next);
            // A peeked token is consumed by moving the position past its bytes.
            cs.pos += int32_t(len);
            text.append(next, len);
        }
    }
    return ShowText(cs, text);
}

bool CmdMsg(Interpreter& cs) {
    cs.SkipCommandWord();
    // The parameter is read up to one line's size and goes through the same path as a text line.
    std::string text = cs.ReadParam(Interpreter::kLineSize);
    return ShowText(cs, text);
}

bool CmdMsg2(Interpreter& cs) {
    cs.SkipCommandWord();
    std::string name = cs.ReadParam();
    // The speaker name is cut to 63 whole-character bytes and drawn on the plate by the next
    // ShowText.
    Message().speakerName = CutName(name, 63);
    return true;
}

bool CmdMsg3(Interpreter& cs) {
    cs.SkipCommandWord();
    std::string name = cs.ReadParam();
    // The parameter is read even in record-only mode, so the script position stays right while no
    // picture is touched.
    if (cs.recordOnly) return true;
    if (name.empty()) {
        Unload(slot::kFace);
        return true;
    }
    char path[160];
    std::snprintf(path, sizeof path, "cg\\%s.psd", name.c_str());
    Sprite* s = SpriteAt(slot::kFace);
    if (!s || !cs.FileExists(path, false) || !s->LoadPicture(path, 0)) return true;
    // The face picture sits at the scene's bottom-left corner.
    s->SetPosition(0, kSceneHeight - s->GetHeight());
    s->SetVisible(!Message().hidden);
    return true;
}

bool CmdCls(Interpreter& cs) {
    cs.SkipCommandWord();
    auto& m = Message();
    if (Sprite* box = SpriteAt(slot::kTextBox); box && box->GetBitmap()) box->GetBitmap()->Fill(0, 0);
    ClearPlate();
    m.speakerName.clear();
    Unload(slot::kFace);
    // The cursor is not reset here; newPage makes the next ShowText call StartPage, which resets
    // it.
    m.newPage = true;
    return true;
}

bool CmdMoji(Interpreter& cs) {
    cs.SkipCommandWord();
    int n = Num(cs);
    // The stored flag is always n - 1, but the font only follows n of 2, 4, 6 or 9 (as n - 1); any
    // other n rebuilds with 0, so moji 4 gives font 3 and moji 5 gives font 0.
    int flag = (n == 2 || n == 4 || n == 6 || n == 9) ? n - 1 : 0;
    if (cs.state) cs.state->SetFlag(state::kFlagMessageSize, uint8_t(n - 1));
    text::RebuildMessageFont(flag);
    return true;
}

bool CmdList(Interpreter& cs, std::string* list) {
    cs.SkipCommandWord();
    std::string chars = cs.ReadParam(Interpreter::kLineSize);
    list->clear();
    // A UTF-8 list keeps every character but blanks, one-byte marks included.
    if (platform::Utf8Game()) {
        // every character but the blanks: a UTF-8 game's marks may be one byte (",", "!")
        for (size_t i = 0; i < chars.size();) {
            size_t n = platform::CharBytes(std::string_view(chars).substr(i));
            if (chars[i] != ' ' && chars[i] != '\t') list->append(chars, i, n);
            i += n;
        }
        return true;
    }
    // A Shift-JIS list keeps only two-byte characters and drops single bytes; a lead byte in the
    // last position is never read.
    for (size_t i = 0; i + 1 < chars.size();) {
        if (IsLeadByte(uint8_t(chars[i]))) {
            list->append(chars, i, 2);
            i += 2;
        } else {
            ++i;
        }
    }
    return true;
}

void SetNovel(Interpreter& cs, bool on) {
    GameState* st = cs.state;
    if (!st) return;
    // Novel mode also switches the active window to 3 (on) or 0 (off), and the window picture is
    // hidden while novel mode is on; the picture itself is not reloaded.
    st->PutU8(state::kNovelMode, on ? 1 : 0);
    MakeActive(st, on ? 3 : 0);
    if (Sprite* p = SpriteAt(slot::kWindowPicture); p && p->IsLoaded())
        p->SetVisible(!on && Settings().Window.Window && !Message().hidden);
}

}  // namespace

// Window values come from scripts and save files; far-out values are held to a range where the
// sums of positions and sizes stay meaningful.
static int WindowValue(size_t off) {
    // Values are clamped to ±100000; with no game state every value reads 0.
    GameState* st = State();
    return st ? std::clamp(st->GetI32(off), -100000, 100000) : 0;
}

// An index outside 0..9 reads 0 instead of touching memory past the ten values.
int ActiveWindow(int k) { return k >= 0 && k < 10 ? WindowValue(state::kWindowGeometry + 4 * size_t(k)) : 0; }

int NameWindow(int k) { return k >= 0 && k < 10 ? WindowValue(state::kWindowDef2 + kDefValues + 4 * size_t(k)) : 0; }

int DefinedWindow(int n, int k) {
    size_t base = DefBase(n);
    return base && k >= 0 && k < 10 ? WindowValue(base + kDefValues + 4 * size_t(k)) : 0;
}


void ActivateWindow(Interpreter& cs, int n) {
    if (!cs.state) return;
    MakeActive(cs.state, n);
    // Activating a window always leaves novel mode, unlike window0_set.
    cs.state->PutU8(state::kNovelMode, 0);
    DrawWindowGraphics(cs);
}


void ClearNamePlate() { ClearPlate(); }

void BlackenPicture(Sprite* s) { Blacken(s); }

void LoadHeroNames() {
    auto& m = Message();
    // Both names are cut to 12 whole-character bytes.
    m.givenName = CutName(Settings().User.Name, 12);
    m.familyName = CutName(Settings().User.Family, 12);
}

bool ShowText(Interpreter& cs, const std::string& rawText) {
    auto& m = Message();
    GameState* st = cs.state;
    // pageAllocated is set only by a window 0 definition or by ResetMessageWindow, so text before
    // either of them is reported and skipped.
    if (!m.pageAllocated || !st) {
        cs.ReportHere(Sj("window が定義されていません"));
        return true;
    }
    // Colour by the read status of the current unit.
    int colour = 0xFFFFFF;
    // Unread text stops auto or skip mode as the settings ask; read text is dimmed unless read
    // marking is suspended, e.g. lumi 128 gives 0x808080, and lumi is capped at 254.
    if (cs.TrackedScript) {
        int unit = st->GetI32(state::kReadUnit);
        bool read = ReadList().isRead(cs.ReadScriptName, unit, false);
        if (!read) {
            if (Settings().Skip.Unread) setAutoMode(false);
            if (Settings().Skip2.Unread) setSkipMode(false);
        } else if (Settings().Message.ReadDim && st->U8(state::kReadSuspend) == 0) {
            int lumi = std::min(Settings().Message.ReadDimLumi, 254);
            colour = lumi * 0x010101;
        }
    }
    // The text is cut to four lines' size before it is stored or drawn.
    std::string text = rawText.substr(0, Interpreter::kLineSize * 4);
    if (m.newPage) StartPage(st, cs.recordOnly);
    // The page keeps every text since it began, cut below its size.
    size_t room = MessageWindow::kPageSize - 1 - std::min(m.page.size(), MessageWindow::kPageSize - 1);
    m.page.append(text, 0, std::min(room, text.size()));
    // The first placeholder in the page decides whose name counts; if that name is set, "-2" is
    // added to the voice name, never twice, and only while the result and its terminator fit 64
    // bytes.
    size_t g = m.page.find(Sj("●名●")), f = m.page.find(Sj("▲氏▲"));
    const std::string* who = nullptr;
    if (g != std::string::npos && (f == std::string::npos || g < f)) who = &m.givenName;
    else if (f != std::string::npos) who = &m.familyName;
    if (who && !who->empty()) {
        char voice[64];
        std::memcpy(voice, st->data() + state::kVoiceName, 63);
        voice[63] = 0;
        size_t len = std::strlen(voice);
        if (len > 0 && len + 2 < 64 && !(len >= 2 && std::strcmp(voice + len - 2, "-2") == 0)) {
            std::strcat(voice, "-2");
            st->PutText(state::kVoiceName, 64, voice);
        }
    }
    // The page keeps the raw placeholders, so a redraw from the record replaces them again with
    // the names current then.
    text = ReplacePlaceholders(text);
    m.newPage = false;
    // In record-only mode the page is recorded but nothing is drawn.
    if (cs.recordOnly) return true;
    if (m.boxNeedsClear) {
        if (Sprite* box = SpriteAt(slot::kTextBox); box && box->GetBitmap()) box->GetBitmap()->Fill(0, 0);
        m.boxNeedsClear = false;
    }
    // The novel board fades to its level and the box is shown before the plate and text are drawn.
    NovelBoardStep(0);
    DrawNamePlate(cs);
    DrawText(cs, text, colour);
    return true;
}

void HideMessageWindow() {
    auto& m = Message();
    // Returning early on a second call keeps the first saved visibility from being overwritten
    // with the hidden states.
    if (m.hidden) return;
    for (int k = slot::kMessageFirst; k <= slot::kMessageLast; ++k) {
        Sprite* s = SpriteAt(k);
        m.savedVisible[k - slot::kMessageFirst] = s ? s->IsVisible() : 0;
        if (s) s->SetVisible(0);
    }
    m.hidden = true;
    if (GameState* st = State()) st->PutU8(state::kWindowOff, 1);
    m.inGame = false;
}

void ShowMessageWindow() {
    auto& m = Message();
    // Each sprite gets back the visibility saved when the window was hidden, not a blanket
    // visible.
    if (!m.hidden) return;
    for (int k = slot::kMessageFirst; k <= slot::kMessageLast; ++k)
        if (Sprite* s = SpriteAt(k)) s->SetVisible(m.savedVisible[k - slot::kMessageFirst]);
    m.hidden = false;
    if (GameState* st = State()) st->PutU8(state::kWindowOff, 0);
    m.inGame = true;
}

bool MessageWindowShown() { return !Message().hidden; }

void ForgetHiddenWindow() {
    auto& m = Message();
    // The hidden mark is dropped without showing any sprites, and the saved states are zeroed.
    m.hidden = false;
    std::memset(m.savedVisible, 0, sizeof m.savedVisible);
}

void NovelBoardStep(int arg) {
    Interpreter* cs = Engine().script;
    if (!cs || !cs->state || cs->recordOnly) return;
    GameState* st = cs->state;
    auto& nv = Settings().Novel;
    bool novel = st->U8(state::kNovelMode) != 0;
    Sprite* box = SpriteAt(slot::kTextBox);
    int target = 0;
    // Arg 1 fades toward 0: in novel mode it hides the box unless NovelMoji is set, and returns
    // without fading unless NovelDisp is set. Any other arg shows the box and fades toward 255 -
    // NovelRate in novel mode, or 0 otherwise.
    if (arg == 1) {
        if (novel && !nv.NovelMoji && box) box->SetVisible(0);
        if (novel && !nv.NovelDisp) return;
        target = 0;
    } else {
        if (box && box->IsLoaded() && !Message().hidden) box->SetVisible(1);
        target = novel ? 255 - std::clamp(nv.NovelRate, 0, 255) : 0;
    }
    int level = st->U8(state::kNovelBoardLevel);
    if (level == target) return;
    // NovelSpd 3 steps 16 a frame, so 0 to 200 takes 13 frames.
    int step = (nv.NovelSpd + 1) * 4;
    if (step <= 0) step = 4;
    auto& e = Engine();
    // The loop runs at most 255 frames; a click, fast key, skip mode or closing ends it early, and
    // the line after it sets the target level regardless.
    for (int k = 0; k < 255 && level != target; ++k) {
        level = level < target ? std::min(target, level + step) : std::max(target, level - step);
        st->PutU8(state::kNovelBoardLevel, uint8_t(level));
        if (!cs->Pump() || e.closing) break;
        if (InputEvents & InDecide) {
            InputConsumeAll();
            break;
        }
        if ((InputHeld & InFast) || skipMode()) break;
        cs->Frame();
    }
    st->PutU8(state::kNovelBoardLevel, uint8_t(target));
}

void ShowFacePicture(Interpreter& cs, const char* voiceName) {
    GameState* st = cs.state;
    if (!st || !voiceName || !*voiceName || cs.recordOnly) return;
    char active[64];
    std::memcpy(active, st->data() + state::kWindowPicture, 63);
    active[63] = 0;
    // Faces are only looked up while the active window picture is "_Window2".
    if (!EqualsNoCase(active, "_Window2")) return;
    for (int pos = 1; pos <= 4; ++pos) {
        const char* pic = reinterpret_cast<const char*>(st->data() + state::kLayerImage + 64 * size_t(pos));
        // The layer pictures 1..4 are compared with the voice name on their first three
        // characters, ignoring case.
        if (strnlen(pic, 64) < 3 || std::strlen(voiceName) < 3) continue;
        bool same = true;
        for (int k = 0; k < 3; ++k)
            if (std::tolower(uint8_t(pic[k])) != std::tolower(uint8_t(voiceName[k]))) same = false;
        if (!same) continue;
        std::string name(pic, strnlen(pic, 63));
        // The face is the matching layer's picture with its first character replaced by 'k': layer
        // "abc01" with voice "ABC_005" gives "kbc01". Only the first match is tried, and if it
        // does not load the face is removed.
        name[0] = 'k';
        char path[160];
        std::snprintf(path, sizeof path, "cg\\%s.psd", name.c_str());
        Sprite* s = SpriteAt(slot::kFace);
        if (s && cs.FileExists(path, true) && s->LoadPicture(path, 0)) {
            s->SetPosition(0, kSceneHeight - s->GetHeight());
            s->SetVisible(!Message().hidden);
            return;
        }
        break;
    }
    Unload(slot::kFace);
}

// The debug frame-rate text: a label in slot 399, remade only when the text or place changes.
void RefreshMessageIconBar() {
    // The settings are applied again only when the icon bar's back sprite is loaded.
    if (SpriteAt(slot::kIconBack) && SpriteAt(slot::kIconBack)->IsLoaded()) ApplyVisibilitySettings();
}

void ShowFrameRateText(const char* text, int x, int y) {
    static std::string last;
    Sprite* s = SpriteAt(slot::kFrameRate);
    if (!s) return;
    if (!text) {
        // A null text removes the label and forgets the key, so the next text is always drawn
        // anew.
        if (!last.empty()) s->Clear();
        last.clear();
        return;
    }
    std::string key = std::string(text) + "@" + std::to_string(x) + "," + std::to_string(y);
    // The label is made again only when its text or place changes, or when the sprite was
    // unloaded; its position is still set on every call.
    if (key != last || !s->IsLoaded()) {
        s->CreateLabel(text, &text::Fonts().large, 0xFFFFFF, 28, 1);
        last = key;
    }
    s->SetPosition(x, y);
    s->SetVisible(1);
}

namespace {

bool Msg1(Interpreter& cs, const CommandArgs&) { return CmdMsg(cs); }
bool Msg2(Interpreter& cs, const CommandArgs&) { return CmdMsg2(cs); }
bool Msg3(Interpreter& cs, const CommandArgs&) { return CmdMsg3(cs); }
bool Window(Interpreter& cs, const CommandArgs&) { return CmdWindow(cs); }
bool Window0Set(Interpreter& cs, const CommandArgs&) { return CmdWindow0Set(cs); }
// The two arguments come from each row's defaults: ret passes (1, 1), ret_noskip (0, 1) and key
// (1, 0).
bool ClickWaitWord(Interpreter& cs, const CommandArgs& a) { return ClickWait(cs, a.Num(0) != 0, a.Num(1) != 0); }
bool WindowOff(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    HideMessageWindow();
    return true;
}
bool WindowOn(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    ShowMessageWindow();
    return true;
}
bool AutoRetOn(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    Message().autoRet = true;
    return true;
}
bool AutoRetOff(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    Message().autoRet = false;
    return true;
}
template <bool MessageWindow::*field>
bool FlagWord(Interpreter& cs, const CommandArgs& a) {
    cs.SkipCommandWord();
    // Sets the named member from argument 0, which the command table fixes: 1 for the _on commands
    // and 0 for the _off ones.
    Message().*field = a.Num(0) != 0;
    return true;
}
bool Ignored(Interpreter& cs, const CommandArgs&) {
    // Used by the font_rim commands: the word is consumed and nothing else changes.
    cs.SkipCommandWord();
    return true;
}
bool Moji(Interpreter& cs, const CommandArgs&) { return CmdMoji(cs); }
bool Cls(Interpreter& cs, const CommandArgs&) { return CmdCls(cs); }
bool NameCheck(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    // V is set to 1 when no given name is set, and to 0 otherwise.
    if (cs.state) cs.state->SetVarOf('V', Message().givenName.empty() ? 1 : 0);
    return true;
}
bool DefIndent(Interpreter& cs, const CommandArgs&) { return CmdList(cs, &Message().indentList); }
bool DefKinsoku(Interpreter& cs, const CommandArgs&) { return CmdList(cs, &Message().kinsokuList); }
bool NovelOn(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    SetNovel(cs, true);
    return true;
}
bool NovelOff(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    SetNovel(cs, false);
    return true;
}

using namespace fix;

// The message window and its text.
constexpr CommandRow kTextCommands[] = {
    {"msg", {}, "L", K, Msg1},
    {"msg2", {}, "s", K, Msg2},
    {"msg3", {}, "s", K, Msg3},
    {"window", {}, "ssssssssssss", K, Window},
    {"window0_set", {}, "s", K, Window0Set},
    {"ret", {I(1), I(1)}, "", K, ClickWaitWord},
    {"ret_noskip", {I(0), I(1)}, "", K, ClickWaitWord},
    {"key", {I(1), I(0)}, "", K, ClickWaitWord},
    {"window_off", {I(0), I(0)}, "", K, WindowOff},
    {"window_on", {I(0), I(1)}, "", K, WindowOn},
    {"auto_ret_on", {I(0)}, "", K, AutoRetOn},
    {"auto_ret_off", {I(1)}, "", K, AutoRetOff},
    {"select_center_on", {I(1)}, "", K, FlagWord<&MessageWindow::selectCenter>},
    {"select_center_off", {I(0)}, "", K, FlagWord<&MessageWindow::selectCenter>},
    {"name_center_on", {I(1)}, "", K, FlagWord<&MessageWindow::nameCenter>},
    {"name_center_off", {I(0)}, "", K, FlagWord<&MessageWindow::nameCenter>},
    {"font_rim_on", {I(1)}, "", K, Ignored},
    {"font_rim_off", {I(0)}, "", K, Ignored},
    {"moji", {I(0), I(1)}, "s", K, Moji},
    {"cls", {}, "", K, Cls},
    {"name_check", {}, "", K, NameCheck},
    {"def_indent", {}, "L", K, DefIndent},
    {"def_kinsoku", {}, "L", K, DefKinsoku},
    {"novel_on", {I(1), I(0)}, "", K, NovelOn},
    {"novel_off", {I(0), I(0)}, "", K, NovelOff},
};

}  // namespace

void RegisterTextCommands() {
    // The names are loaded before any command runs, so the placeholders can be replaced from the
    // first text onward.
    LoadHeroNames();
    RegisterTextLine([](Interpreter& cs, const CommandArgs&) { return CmdTextLine(cs); });
    RegisterCommands(kTextCommands);
    Hooks().novelBoardStep = [](int arg) { NovelBoardStep(arg); };
}

// ----- rebuilding from the record ------------------------------------------------------------------

void ResetMessageWindow(Interpreter& cs) {
    auto& m = Message();
    // The window is shown first, so the saved visibility is restored before the slots below are
    // unloaded. The page is then marked allocated without any window command.
    ShowMessageWindow();
    m.inGame = true;
    m.pageAllocated = true;
    m.page.clear();
    m.newPage = true;
    m.speakerName.clear();
    for (int k = slot::kPlateBoard; k <= slot::kNameBox; ++k) Unload(k);
    Unload(slot::kFace);
    Unload(slot::kTextLayout);
    DrawWindowGraphics(cs);
    m.cursorX = ActiveWindow(0) + ActiveWindow(6);
    m.cursorY = ActiveWindow(7);
    m.indent = -1;
    // The recorded text size, as moji with the recorded value + 1 would set it.
    if (GameState* st = cs.state) {
        // The recorded size plus one goes through the same mapping as moji.
        int n = st->U8(state::kMojiSize) + 1;
        text::RebuildMessageFont((n == 2 || n == 4 || n == 6 || n == 9) ? n - 1 : 0);
    }
}

void RedrawWindowGraphics(Interpreter& cs) { DrawWindowGraphics(cs); }

void RedrawMessageText(Interpreter& cs, const std::string& pageText, bool newPage) {
    auto& m = Message();
    // The page is cut below kPageSize, the same limit ShowText keeps.
    std::string text = pageText.substr(0, std::min(pageText.size(), MessageWindow::kPageSize - 1));
    StartPage(cs.state, cs.recordOnly);
    m.page = text;
    // Drawn instantly in plain white, without read dimming; the recorded newPage is then put back
    // so the next text starts as it would have.
    if (!text.empty() && !cs.recordOnly) DrawText(cs, ReplacePlaceholders(text), 0xFFFFFF, true);
    m.newPage = newPage;
}

namespace msgparts {

void ApplyVisibilitySettings() {
    auto& s = Settings().Window;
    GameState* st = State();
    bool novel = st && st->U8(state::kNovelMode);
    // Nothing changes while the window is hidden, so sprites hidden by HideMessageWindow stay
    // hidden.
    if (Message().hidden) return;
    if (Sprite* p = SpriteAt(slot::kWindowPicture); p && p->IsLoaded()) p->SetVisible(s.Window && !novel);
    if (Sprite* p = SpriteAt(slot::kPlate); p && p->IsLoaded()) p->SetVisible(s.Window);
    if (Sprite* p = SpriteAt(slot::kPlateBoard); p && p->IsLoaded()) p->SetVisible(s.Board);
    // The icons are hidden when the setting is off, but turning the setting on does not show them
    // here.
    if (!s.Icon)
        for (int k = slot::kIconBack; k <= slot::kIconBarLast; ++k)
            if (Sprite* p = SpriteAt(k)) p->SetVisible(0);
}

}  // namespace msgparts

}  // namespace lumeno
