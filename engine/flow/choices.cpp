// The choice words and the choice loop.
#include "engine/flow/choices.h"

#include "engine/flow/backlog.h"
#include "engine/flow/choice_jumps.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/records/file_io.h"
#include "engine/records/read_record.h"
#include "engine/records/state_record.h"
#include "engine/render/glyph.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/script/commands.h"
#include "engine/script/frame_driver.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "engine/text/layout.h"
#include "engine/text/message.h"
#include "platform/host.h"
#include "platform/video.h"

namespace lumeno::flow {

namespace {

constexpr int kTextBytes = 511;   // a choice text buffer holds 512 bytes with its terminator
constexpr int kDrawnChars = 100;  // a choice is drawn on one line of at most 100 characters
constexpr int kExtraBytes = 63;   // an extra name holds 64 bytes
// With auto mode and flag 101 on, the highlighted choice is decided once more than 3000 ms have
// passed since the select began, unless the player moved the highlight.
constexpr uint32_t kAutoPickMs = 3000;
// Written when a choice is picked, before S is set, so that save holds the state from before the
// pick takes effect.
constexpr int kLastChoiceSlot = 900;

// window_sel's numbers in the state record, in their order there.
enum SelParam {
    // The enumerator values are the stored order: each value times 4 is the byte offset from
    // kSelParams, so SelBackY (11) sits 44 bytes in.
    SelX,
    SelArg2,
    SelWidth,
    SelArg4,
    SelTextX,
    SelTextY,
    SelArg7,
    SelArg8,
    SelStepX,
    SelArg10,
    SelBackX,
    SelBackY
};


// Release clears the sprite, while Hide below only makes it invisible and keeps its picture.
void Release(int n) {
    if (Sprite* s = SpriteAt(n)) s->Clear();
}

void Hide(int n) {
    if (Sprite* s = SpriteAt(n)) s->SetVisible(0);
}

// Places and sizes far past any screen, from a script or a save, are held to a range whose sums and
// products with the choice count stay inside an int.
constexpr int kSelParamLimit = 1 << 20;
// With no state every parameter reads 0. The clamp is applied on reading too, not only when
// WindowSel stores the values.
int Param(const GameState* st, SelParam p) {
    return st ? std::clamp(st->GetI32(state::kSelParams + 4 * size_t(p)), -kSelParamLimit, kSelParamLimit) : 0;
}

std::string BackName(const GameState* st) {
    if (!st) return {};
    // The background name field is 64 bytes; reading stops at the first zero byte or after 64
    // bytes, so a field without a terminator still ends.
    const char* p = reinterpret_cast<const char*>(st->data() + state::kSelBackName);
    size_t n = 0;
    while (n < 64 && p[n]) ++n;
    return std::string(p, n);
}

// Cuts a CP932 text to at most `bytes` bytes without splitting a two-byte character.
std::string CutBytes(const std::string& s, size_t bytes) {
    size_t i = 0;
    while (i < s.size()) {
        size_t w = platform::CharBytes(std::string_view(s).substr(i));
        // Example: with a 511-byte limit and a two-byte character starting at byte 510, 510 + 2 >
        // 511, so the text ends at 510 bytes.
        if (i + w > bytes) break;
        i += w;
    }
    return s.substr(0, i);
}

// Counts characters, whatever their byte width; a text with fewer than `chars` characters comes
// back whole.
std::string CutChars(const std::string& s, int chars) {
    size_t i = 0;
    for (int c = 0; c < chars && i < s.size(); ++c)
        i += platform::CharBytes(std::string_view(s).substr(i));
    return s.substr(0, i);
}

// Read marks are looked up and written only for a tracked script whose state has the read-suspend
// byte at zero.
bool ReadTracking(const Interpreter& cs) { return cs.TrackedScript && cs.state && cs.state->U8(state::kReadSuspend) == 0; }

// ----- registering --------------------------------------------------------------------------------

bool DefSel(Interpreter& cs, const CommandArgs& args) {
    cs.SkipCommandWord();
    // def_sel2 passes 1 as the first argument and def_sel passes 0, so only def_sel2 reads a
    // trailing name list.
    const bool withExtras = args.Num(0) != 0;
    std::string text = cs.ReadParam(Interpreter::kLineSize);
    auto& t = Choices();
    // Past ten registrations the line is reported and dropped; neither count nor ordinalCounter
    // moves.
    if (t.count >= kMaxChoices) {
        cs.ReportHere(Msg("選択肢はこれ以上登録できない"));
        // the refused line's names are still its own: read them so the script keeps its place
        if (withExtras)
            for (int k = 0; k < kMaxExtras; ++k)
                if (cs.ReadParam(Interpreter::kWordSize) == "NULL") break;
        return true;
    }
    // The extras row is indexed by count, so it belongs to the position the text will take. After
    // a NULL text the row stays filled until the next registration clears it.
    ChoiceExtraRow& row = ChoiceExtras()[t.count];
    row.fill(std::string());
    if (withExtras)
        for (int k = 0; k < kMaxExtras; ++k) {
            std::string name = cs.ReadParam(Interpreter::kWordSize);
            // Up to ten names are read; a literal NULL ends the list early, and each name is cut
            // to 63 bytes.
            if (name == "NULL") break;
            row[k] = CutBytes(name, kExtraBytes);
        }
    // A NULL text registers nothing, yet the ordinal counter still advances, so lines A, NULL, B
    // get ordinals 0 and 2.
    if (text != "NULL") {
        t.texts[t.count] = CutBytes(text, kTextBytes);
        t.ordinals[t.count] = t.ordinalCounter;
        ++t.count;
    }
    ++t.ordinalCounter;
    return true;
}

bool DefSelMes(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    QuestionText() = cs.ReadParam(Interpreter::kLineSize);
    return true;
}

bool DefSelMes2(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    QuestionName() = cs.ReadParam(Interpreter::kLineSize);
    return true;
}

bool WindowSel(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    std::string f[14];
    // All fourteen words are read before any check, so the script position is the same whether or
    // not a state exists.
    for (auto& s : f) s = cs.ReadParam(Interpreter::kWordSize);
    // Only window 1 is handled; another number is reported, but the settings are still stored.
    if (cs.Evaluate(f[0].c_str()) != 1) cs.ReportHere(Msg("現在サポートされていないウィンドウＮｏ．"));
    GameState* st = cs.state;
    if (!st) return true;
    // Words 1 to 10 fill SelX to SelArg10 in order; word 11 is the background name and words 12
    // and 13 are its offsets.
    for (int k = 0; k < 10; ++k)
        st->PutI32(state::kSelParams + 4 * size_t(k),
                   std::clamp(cs.Evaluate(f[1 + k].c_str()), -kSelParamLimit, kSelParamLimit));
    st->PutText(state::kSelBackName, 64, f[11].c_str());
    st->PutI32(state::kSelParams + 4 * size_t(SelBackX), std::clamp(cs.Evaluate(f[12].c_str()), -kSelParamLimit, kSelParamLimit));
    st->PutI32(state::kSelParams + 4 * size_t(SelBackY), std::clamp(cs.Evaluate(f[13].c_str()), -kSelParamLimit, kSelParamLimit));
    return true;
}

// ----- showing ------------------------------------------------------------------------------------

void LayoutTextChoices(Interpreter& cs) {
    auto& t = Choices();
    GameState* st = cs.state;
    const int n = t.shownCount;
    // Rows share a 364-pixel band. With three choices h is 91, so the rows sit at 119, 210 and
    // 301; a single choice sits at 163.
    const int h = 364 / (n + 1);
    const int top = n == 1 ? 163 : h + 28;
    const std::string back = BackName(st);
    const int readUnit = st ? st->GetI32(state::kReadUnit) : 0;
    // Already picked choices are dimmed only when read tracking and the Selected setting are both
    // on.
    const bool dimPicked = ReadTracking(cs) && Settings().Select.Selected;
    const int lumi = Settings().Message.ReadDimLumi;
    const int grey = lumi < 255 ? lumi : 254;  // 255 would read as white to the label renderer
    for (int d = 0; d < n; ++d) {
        const int r = d * h + top;
        // A choice's read unit is the select's unit plus its ordinal plus one; Select marks that
        // same number when the choice is picked.
        const bool picked = dimPicked && ReadList().isRead(cs.ReadScriptName, readUnit + t.ordinals[d] + 1, false);
        // Multiplying by 0x010101 repeats the grey in all three channels, so 128 gives 0x808080.
        const int colour = picked ? grey * 0x010101 : 0xFFFFFF;
        const std::string text = CutChars(t.texts[d], kDrawnChars);
        if (Sprite* s = SpriteAt(slot::kChoiceTextFirst + d)) {
            s->CreateLabel(text.c_str(), &text::Fonts().large, colour, 28, 1);
            int x = Param(st, SelX) + Param(st, SelTextX) + d * Param(st, SelStepX);
            if (Message().selectCenter) {
                const int len = int(text.size());
                // A UTF-8 game centres on half the label width less 4. Otherwise the width is
                // estimated from bytes at two per 28-pixel glyph: a 20-byte text gives (10 * 28) /
                // 2 = 140.
                const int half = platform::Utf8Game() ? (s->GetWidth() - 4) / 2 : ((len / 2) * 28) / 2;
                x = Param(st, SelX) + Param(st, SelWidth) / 2 + d * Param(st, SelStepX) - half;
            }
            s->SetPosition(x, r + Param(st, SelTextY));
            s->SetVisible(1);
        }
        // The background is placed from the window X and the per-row step, so the text offsets
        // move only the label.
        const int bx = Param(st, SelX) + d * Param(st, SelStepX) + Param(st, SelBackX);
        const int by = r + Param(st, SelBackY);
        std::string path = "cg\\" + back + ".bmp";
        if (!cs.FileExists(path.c_str(), true)) path = "cg\\" + back + ".psd";
        Sprite* bg = SpriteAt(slot::kChoiceBackFirst + d);
        int bw = 0;
        if (bg && cs.FileExists(path.c_str(), false) && bg->LoadPicture(path.c_str(), 0)) {
            bg->SetPosition(bx, by);
            bg->SetVisible(1);
            bg->SetFrame(0);
            bg->SetAlpha(255);
            bw = bg->GetWidth();
        }
        const ChoiceExtraRow& row = ChoiceExtras()[d];
        // The first empty name ends the row. A missing or failing picture is skipped but keeps its
        // position k, each extra shifted by k times its own width past the background.
        for (int k = 0; k < kMaxExtras && !row[k].empty(); ++k) {
            // Each choice owns ten extra slots, so the third extra of choice 2 is at offset 22.
            Sprite* x = SpriteAt(slot::kChoiceExtraFirst + 10 * d + k);
            if (!x || !cs.FileExists(row[k].c_str(), true) || !x->LoadPicture(row[k].c_str(), 0)) continue;
            x->SetPosition(bx + bw + k * x->GetWidth(), by);
            x->SetVisible(1);
        }
    }
    // The highlight picture is the background name with _S, loaded hidden; Select's loop moves it
    // over the highlighted background.
    const std::string highlight = "cg\\" + back + "_S.psd";
    if (Sprite* s = SpriteAt(slot::kChoiceHighlight);
        s && cs.FileExists(highlight.c_str(), true) && s->LoadPicture(highlight.c_str(), 0)) {
        s->SetAlpha(255);
        s->SetVisible(0);
    }
}

void LayoutPictureChoices(Interpreter& cs) {
    auto& t = Choices();
    for (int d = 0; d < t.shownCount; ++d) {
        const ChoiceExtraRow& row = ChoiceExtras()[d];
        const std::string path = "cg\\" + row[0] + ".psd";
        Sprite* s = SpriteAt(slot::kChoiceBackFirst + d);
        if (!s || !cs.FileExists(path.c_str(), false) || !s->LoadPicture(path.c_str(), 0)) continue;
        // In picture mode the first extra name is the picture and the second and third are its X
        // and Y; atoi reads a non-number as 0.
        s->SetPosition(std::atoi(row[1].c_str()), std::atoi(row[2].c_str()));
        // Brightness 128 marks an unhighlighted picture; Select's loop raises the highlighted one
        // to 255.
        s->SetBrightness(128);
        s->SetVisible(1);
    }
}

// The question texts in the message window and the name plate.
// A question text laid out like a page of its window: `cols` characters a line, `rows` lines, with
// the message window's line-breaking rules, 28-pixel glyphs 36 pixels apart.
void ShowQuestion(int slotNo, const std::string& text, int x, int y, int cols, int rows) {
    Sprite* s = SpriteAt(slotNo);
    if (!s) return;
    // Columns are held to 1 to 64 and rows to 1 to 16. The box is one glyph wider than the columns
    // but no wider than the scene, and 8 pixels taller than the rows.
    cols = std::clamp(cols, 1, 64);
    rows = std::clamp(rows, 1, 16);
    if (!s->CreateBox(std::min(cols * 28 + 28, kSceneWidth), rows * 36 + 8, 1, 0, 0) || !s->GetBitmap()) return;
    s->GetBitmap()->Fill(0, 0);
    s->SetHasAlpha(1);
    auto& m = Message();
    text::LayoutParams p;
    p.cellW = 28;
    p.pitch = 36;
    p.cols = cols;
    p.rows = rows;
    p.atLineStart = true;
    p.rules = true;
    p.indentList = &m.indentList;
    p.kinsokuList = &m.kinsokuList;
    p.givenName = &m.givenName;
    p.familyName = &m.familyName;
    text::SurfaceSink sink(s->GetBitmap(), &text::Fonts().large, 0, 0, 28, text::ColourState(0xFFFFFF));
    text::Layout(text, p, sink);
    sink.Flush();
    s->SetPosition(x, y);
    // The question is hidden while the message window is off.
    s->SetVisible(MessageWindowShown() ? 1 : 0);
}

// Frees every slot the first `registered` choices could use, plus the highlight slot and the slot
// after it.
void ReleaseChoiceSprites(int registered) {
    for (int j = 0; j < registered; ++j) {
        Release(slot::kChoiceHitFirst + j);
        Release(slot::kChoiceBackFirst + j);
        Release(slot::kChoiceTextFirst + j);
        for (int k = 0; k < kMaxExtras; ++k) Release(slot::kChoiceExtraFirst + 10 * j + k);
    }
    Release(slot::kChoiceHighlight);
    Release(slot::kChoiceHighlight + 1);
}

// The first shown choice under the point, or -1.
int HoveredChoice(int n, int x, int y) {
    // Rows are tested in order, and the first row whose hit or background sprite contains the
    // point wins.
    for (int j = 0; j < n; ++j) {
        Sprite* hit = SpriteAt(slot::kChoiceHitFirst + j);
        Sprite* back = SpriteAt(slot::kChoiceBackFirst + j);
        if ((hit && hit->HitTest(x, y)) || (back && back->HitTest(x, y))) return j;
    }
    return -1;
}

enum class LoopEnd { Picked, Recalled, Loaded, Closing, Menu };

bool Select(Interpreter& cs, const CommandArgs& args) {
    cs.SkipCommandWord();
    // select sets exchange, select3 sets pictures, and select2 sets neither.
    const bool exchange = args.Num(0) != 0;
    const bool pictures = args.Num(1) != 0;
    std::string windowField = cs.ReadParam(Interpreter::kWordSize);
    auto& e = Engine();
    auto& t = Choices();
    auto& m = Message();
    GameState* st = cs.state;
    cs.ReturnBeforeJumpRequest = false;
    // Only an automatic pick keeps record-only play running; any other select ends it and rebuilds
    // the scene first.
    if (!Runtime().autoPickChoice) LeaveRecordOnlyMode(cs);
    Hide(slot::kCover);
    if (cs.Evaluate(windowField.c_str()) != 1) cs.ReportHere(Msg("現在サポートされていないウィンドウＮｏ．"));

    t.shownCount = t.count;
    const int n = t.shownCount;
    // Exchange swaps one random pair, and never in debug mode; a and b may be equal, leaving the
    // order unchanged. Ordinals move with the texts, so S and the read marks still name the
    // registered line.
    if (exchange && !e.debugMode && n > 1) {
        const int a = NextRandom() % n, b = NextRandom() % n;
        std::swap(t.texts[a], t.texts[b]);
        std::swap(t.ordinals[a], t.ordinals[b]);
    }
    if (pictures) LayoutPictureChoices(cs);
    else LayoutTextChoices(cs);

    // The window and icon bar come up unless the state marks the window as off; with no state they
    // always come up.
    if (!st || st->U8(state::kWindowOff) == 0) {
        ShowMessageWindow();
        ShowIconBar(cs);
    }
    ShowQuestion(slot::kTextLayout, QuestionText(), ActiveWindow(0) + ActiveWindow(6),
                 ActiveWindow(1) + ActiveWindow(7), ActiveWindow(8), ActiveWindow(9));
    ShowQuestion(slot::kNameBox, QuestionName(), NameWindow(0) + NameWindow(6), NameWindow(1) + NameWindow(7),
                 NameWindow(8), NameWindow(9));
    // a save made while the choice is up carries the question as the line on screen
    m.page = QuestionText();
    m.speakerName = QuestionName();

    cs.AwaitingInput = true;
    // The select's own unit is marked read as soon as it opens.
    if (ReadTracking(cs)) ReadList().isRead(cs.ReadScriptName, st->GetI32(state::kReadUnit), true);
    Release(slot::kReturnIcon);
    // the choice's entry: its snapshot, then its line while it is open
    AddLogEntry(cs, true, "", false);
    AddLogEntry(cs, true, OpenChoiceLine(), true);

    const uint32_t t0 = platform::TimeGetTime();
    // Auto pick needs auto mode and flag 101. The forced InDown moves the highlight from -1 to 0
    // on the first pass.
    bool autoPick = st && autoMode() && st->Flag(101) != 0;
    bool firstFrame = autoPick;
    if (autoPick) InputEvents |= InDown;  // the first choice lights up while the timer runs

    int highlight = -1, picked = -1;
    // INT_MIN forces a hover test on the first pass.
    int lastX = INT_MIN, lastY = INT_MIN;
    LoopEnd end = LoopEnd::Picked;
    for (;;) {
        // A true result from the idle step ends the loop without a pick.
        if (FrameIdle(cs, true, true)) {
            end = LoopEnd::Closing;
            break;
        }
        if (e.menuRequested) {
            e.menuRequested = false;
            end = LoopEnd::Menu;
            break;
        }
        // the idle step has already slept for an inactive window
        if (!platform::AppActive() && !Settings().System.NoActive) continue;
        // An automatic pick takes the first shown choice at once, without waiting for the window;
        // with no choices it is not taken.
        if (Runtime().autoPickChoice && n > 0) {
            picked = 0;
            break;
        }
        if (cs.sceneMouseX != lastX || cs.sceneMouseY != lastY) {
            lastX = cs.sceneMouseX;
            lastY = cs.sceneMouseY;
            const int hovered = HoveredChoice(n, lastX, lastY);
            // Moving onto another choice cancels the auto pick, except on the first frame, when
            // the forced InDown is still pending.
            if (hovered != highlight && !firstFrame) autoPick = false;
            highlight = hovered;
        }
        if (n > 0 && (InputEvents & (InUp | InLeft))) {
            // Moving up from -1 or 0 wraps to the last choice, and moving down from the last wraps
            // to 0.
            highlight = highlight <= 0 ? n - 1 : highlight - 1;
            InputConsumeAll();
            if (!firstFrame) autoPick = false;
        } else if (n > 0 && (InputEvents & (InDown | InRight))) {
            highlight = highlight + 1 >= n ? 0 : highlight + 1;
            InputConsumeAll();
            if (!firstFrame) autoPick = false;
        }
        const bool shown = MessageWindowShown();
        // With the window hidden nothing is highlighted and the auto pick stops for good, so the
        // decide key cannot pick unseen.
        if (!shown) {
            highlight = -1;
            autoPick = false;
        } else if (pictures) {
            for (int j = 0; j < n; ++j)
                if (Sprite* s = SpriteAt(slot::kChoiceBackFirst + j); s && s->IsLoaded())
                    s->SetBrightness(j == highlight ? 255 : 128);
        } else {
            Hide(slot::kChoiceHighlight);
            Sprite* hl = SpriteAt(slot::kChoiceHighlight);
            Sprite* back = highlight >= 0 ? SpriteAt(slot::kChoiceBackFirst + highlight) : nullptr;
            if (hl && hl->IsLoaded() && back) {
                hl->SetPosition(back->GetX(), back->GetY());
                hl->SetVisible(1);
            }
        }
        if (shown) {
            // The timer counts from the start of the select; the unsigned difference stays correct
            // across a timer wrap.
            if (autoPick && platform::TimeGetTime() - t0 > kAutoPickMs) InputEvents |= InDecide;
            firstFrame = false;
            // A decide counts only with a highlight inside the shown range; otherwise the input
            // goes on to the system step.
            if ((InputEvents & InDecide) && highlight >= 0 && highlight < n) {
                InputConsumeAll();
                picked = highlight;
                break;
            }
        }
        // A Loaded or Recalled result ends the loop without a pick; any other leftover input is
        // consumed.
        const StepCode code = Frames().SystemInputStep(cs, true);
        if (code == StepCode::Loaded) {
            end = LoopEnd::Loaded;
            break;
        }
        if (code == StepCode::Recalled) {
            end = LoopEnd::Recalled;
            break;
        }
        InputConsumeAll();
    }

    Hide(slot::kTextLayout);
    Hide(slot::kNameBox);
    cs.AwaitingInput = false;
    // When the game is closing, the registrations and sprites are left as they are.
    if (end == LoopEnd::Closing && e.closing) return true;
    // the registrations end with the command, also without a pick
    const std::string pickedText = picked >= 0 ? t.texts[picked] : std::string();
    // After every other end the sprites and registrations go, so the next def_sel starts from an
    // empty table with ordinal 0.
    ReleaseChoiceSprites(t.count);
    t.count = t.ordinalCounter = 0;
    // Only the menu end returns false.
    if (end == LoopEnd::Menu) return false;
    if (picked < 0) return true;

    if (cs.TrackedScript && st && !st->WriteFile(SaveFileName(kLastChoiceSlot)))
        records::ReportWriteFailure(SaveFileName(kLastChoiceSlot), true);
    if (st) {
        // S gets the picked ordinal plus one: the second def_sel line since the last select gives
        // 2, counting NULL lines.
        st->SetVarOf('S', t.ordinals[picked] + 1);
        ReadList().isRead(cs.ReadScriptName, st->GetI32(state::kReadUnit) + t.ordinals[picked] + 1, true);
    }
    // up to the developer tools, which show the flags
    if (e.debugMode && Hooks().refreshFlagViewer) Hooks().refreshFlagViewer();
    // The picked line follows the open-choice line logged when the select began.
    AddLogEntry(cs, true, PickedChoiceLine(pickedText), true);
    m.newPage = true;
    return true;
}

using namespace fix;

// The two numbers in braces are the values args.Num(0) and args.Num(1) read in the handlers.
constexpr CommandRow kChoiceCommands[] = {
    {"window_sel", {}, "ssssssssssssss", K, WindowSel},
    {"def_sel", {I(0), I(0)}, "L", K, DefSel},
    {"def_sel2", {I(1), I(1)}, "LN", K, DefSel},
    {"def_selmes", {}, "L", K, DefSelMes},
    {"def_selmes2", {}, "L", K, DefSelMes2},
    {"select", {I(1), I(0)}, "s", K, Select},
    {"select2", {I(0), I(0)}, "s", K, Select},
    {"select3", {I(0), I(1)}, "s", K, Select},
};

}  // namespace

ChoiceTable& Choices() {
    // Created on first use and shared by every caller until ResetChoices replaces it.
    static ChoiceTable t;
    return t;
}

std::array<ChoiceExtraRow, kMaxChoices>& ChoiceExtras() {
    static std::array<ChoiceExtraRow, kMaxChoices> rows;
    return rows;
}

std::string& QuestionText() {
    static std::string s;
    return s;
}

std::string& QuestionName() {
    static std::string s;
    return s;
}

void ResetChoices() {
    // Assigning a fresh table zeroes count, shownCount and the ordinal counter together.
    Choices() = ChoiceTable();
    for (auto& row : ChoiceExtras()) row.fill(std::string());
    QuestionText().clear();
    QuestionName().clear();
}

void RegisterChoiceCommands() { RegisterCommands(kChoiceCommands); }

}  // namespace lumeno::flow
