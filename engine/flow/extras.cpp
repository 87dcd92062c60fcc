// The extras menu, its section tabs and the CG gallery with its viewer.
#include "engine/flow/extras.h"

#include <cstdio>
#include <cstring>

#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/flow/extras_pages.h"
#include "engine/flow/extras_tables.h"
#include "engine/flow/screen_parts.h"
#include "engine/flow/title_menu.h"
#include "engine/records/state_record.h"
#include "engine/render/surface.h"
#include "engine/render/glyph.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/script/frame_driver.h"
#include "engine/script/interpreter.h"

namespace lumeno::flow {

namespace {

// A cell's box is 154 x 90, cut from the page picture at its own grid place; the grid pitch in
// Build is 169 x 105, so the boxes sit 15 pixels apart both ways.
constexpr int kCellW = 154, kCellH = 90;
// The order is up, down, left, right, the same as ViewerScroll::arrows, so arrows[k] drives slot
// kViewerArrowFirst + k.
constexpr const char* kArrows[4] = {"_OmCg_Up", "_OmCg_Down", "_OmCg_Left", "_OmCg_Right"};
// The x and y of each arrow button, in the same order as kArrows.
constexpr int kArrowPlaces[4][2] = {{496, 0}, {496, 568}, {0, 284}, {992, 284}};

// With either switch on, cell labels always take the "s/n" form.
bool DebugView() { return Engine().debugMode || Runtime().allExtras; }

// The CG page. Hover codes: page buttons 2..6, tabs 11..16, cells 20..35.
class CgPage : public SectionPage {
public:
    // 17 is the sleep in milliseconds between loop passes when the hover has not changed.
    explicit CgPage(Interpreter& cs) : SectionPage(cs, 17) {}

protected:
    // Each cell box gets three frames copied from frames 0..2 of one page picture. SetFrame picks
    // frame 0 for a cell with nothing seen and frame 1 for a seen cell, and Highlight sets frame 2
    // on the hovered cell. Hover and Highlight skip frame-0 cells, so a cell with nothing seen
    // cannot be chosen.
    void Build() override {
        Begin("_OmCgBack");
        char path[64];
        // page_ 0 loads "cg\_OmCg1.psd".
        std::snprintf(path, sizeof path, "cg\\_OmCg%d.psd", page_ + 1);
        Surface picture;
        // Without the picture the boxes are still made, only left unpainted.
        bool havePicture = cs_.FileExists(path, false) && picture.LoadImage(path, 1);
        const GameState& s = *cs_.state;
        for (int i = 0; i < kCgCellsPerPage; ++i) {
            // Cells are stored page after page: cell 3 of page 1 is index kCgCellsPerPage + 3.
            const CgCell& cell = Content().cg[size_t(kCgCellsPerPage * page_ + i)];
            // The first cell that ends the page stops the loop, and the later slots stay empty
            // because Begin released them.
            if (cell.EndsPage()) break;
            // Four columns: for i = 5, column 1 and row 1 give sx = 174 and sy = 107.
            const int sx = 169 * (i % 4) + 5, sy = 105 * (i / 4) + 2;
            Sprite* box = ScreenSprite(slot::kCellFirst + i);
            // If the box cannot be made, the cell's label is skipped as well.
            if (!box || !box->CreateBox(kCellW, kCellH, 3, 0, 0)) continue;
            if (havePicture)
                for (int j = 0; j < 3; ++j) box->CopyFrom(&picture, sx, sy, j, j, kCellW, kCellH);
            box->SetAnimationStopped(1);
            // The screen place is the picture place moved by (68, 94): cell 0 lands at (73, 96).
            box->SetPosition(sx + 68, sy + 94);
            const int n = VariantCount(cell), seen = SeenVariantCount(cell, s);
            // allExtras lights a cell even when none of its variants are seen.
            box->SetFrame(seen > 0 || Runtime().allExtras ? 1 : 0);
            std::string label = CgCellLabel(seen, n, DebugView());
            if (Sprite* l = ScreenSprite(slot::kCellLabelFirst + i)) {
                // the count stands in the gap under its cell, at the cell's right edge, in the small
                // font: the grid leaves 15 pixels between rows, and on the cell it would hide the
                // picture
                l->CreateLabel(label.c_str(), &text::Fonts().small, 0xFFFFFF, 14, 1);
                // This right-aligns the label on the cell's right edge. For "3/5", 3 bytes x 14 =
                // 42, so x = sx + 68 + 154 − 42.
                l->SetPosition(sx + 68 + kCellW - 14 * int(label.size()), sy + 94 + kCellH);  // 14 a byte
            }
        }
        ShowPercentage(CgPercentage(s));
        // Section 0, the CG tab, is marked as the current one.
        LoadTabs(0);
        for (int k = 0; k < kCgPages; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "_OmCgP%d", k + 1);
            LoadButton(slot::kCgPageButtonFirst + k, name, 462, 57);
            // The current page's button gets frame 2, which Hover and Highlight both skip, so it
            // cannot be chosen again.
            SetFrame(slot::kCgPageButtonFirst + k, k == page_ ? 2 : 0);
        }
        // The viewer arrows are loaded here, animated back and forth but hidden; only ViewCg's
        // loop shows them.
        for (int k = 0; k < 4; ++k)
            if (Sprite* a =
                    LoadButton(slot::kViewerArrowFirst + k, kArrows[k], kArrowPlaces[k][0], kArrowPlaces[k][1])) {
                a->SetAnimationStopped(0);
                a->SetFrameDelay(2);
                a->SetPingPong(1);
                a->SetVisible(0);
            }
        RestartTitleMusic();
        // drawn_ = −2 matches no hover code, so the next pass of Run re-hovers and highlights.
        Redraw();
    }

    // The first match wins, in this order: page buttons (codes 2..), then the first tab hit, then
    // lit cells (20 + i). It returns −1 when nothing is hit.
    int Hover(int mx, int my) override {
        for (int k = 0; k < kCgPages; ++k)
            if (VisibleFrame(slot::kCgPageButtonFirst + k) != 2 && Hit(slot::kCgPageButtonFirst + k, mx, my))
                return 2 + k;
        if (int tab = HoveredTab(mx, my, false); tab >= 0) return tab;
        for (int i = 0; i < kCgCellsPerPage; ++i)
            if (VisibleFrame(slot::kCellFirst + i) > 0 && Hit(slot::kCellFirst + i, mx, my)) return 20 + i;
        return -1;
    }

    // All buttons and cells are reset first, then the hovered one is lifted. Codes under 20 are
    // lit as slot kScreenBack + code, so page buttons and tabs rely on that offset.
    void Highlight() override {
        for (int k = 0; k < kCgPages; ++k)
            if (VisibleFrame(slot::kCgPageButtonFirst + k) != 2) SetFrame(slot::kCgPageButtonFirst + k, 0);
        ResetTabs();
        for (int i = 0; i < kCgCellsPerPage; ++i)
            if (VisibleFrame(slot::kCellFirst + i) > 0) SetFrame(slot::kCellFirst + i, 1);
        if (hovered_ >= 20) SetFrame(slot::kCellFirst + hovered_ - 20, 2);
        else if (hovered_ >= 0) SetFrame(slot::kScreenBack + hovered_, 1);
    }

    // Tab codes never reach here, because Run handles them first. A cell opens the viewer. A page
    // button rebuilds the page on the new page_.
    int Decide() override {
        if (hovered_ >= 20) {
            ViewCg(cs_, page_, hovered_ - 20);
            // A title request during the viewer ends the page with 0, like a cancel.
            if (Engine().titleRequested) return 0;
        } else if (hovered_ >= 2 && hovered_ < 2 + kCgPages) {
            page_ = hovered_ - 2;
            Build();
        }
        return -1;
    }

    // Log-up moves to the next page and log-down to the previous one, wrapping at either end.
    bool OtherInput() override {
        if (!(InputEvents & (InLogUp | InLogDown))) return false;
        int dir = (InputEvents & InLogUp) ? 1 : -1;
        InputConsumeAll();
        // C++ % keeps the sign, so kCgPages is added before the second %: page_ 0 with dir −1
        // gives kCgPages − 1.
        page_ = ((page_ + dir) % kCgPages + kCgPages) % kCgPages;
        Build();
        return true;
    }

    // 0 makes RunExtras leave the extras menu.
    int CancelResult() override { return 0; }

private:
    // A fresh CgPage is made on each RunCgGallery, so every visit starts at page 0.
    int page_ = 0;
};

void HideArrows() {
    for (int k = 0; k < 4; ++k)
        if (Sprite* a = ScreenSprite(slot::kViewerArrowFirst + k)) a->SetVisible(0);
}

// The .bmp is tried first and the .psd is the fallback. The picture is placed at (0, 0), matching
// a reset ViewerScroll.
void ShowVariant(Interpreter& cs, const CgCell& cell, int v, int n) {
    const CgVariant& var = cell.variants[size_t(v)];
    char path[96];
    std::snprintf(path, sizeof path, "cg\\%s.bmp", var.name.c_str());
    if (!cs.FileExists(path, true)) std::snprintf(path, sizeof path, "cg\\%s.psd", var.name.c_str());
    if (Sprite* p = ScreenSprite(slot::kViewerPicture); p && p->LoadPicture(path, 0)) p->SetPosition(0, 0);
    char caption[160];
    // In debug mode the caption shows the variant's name and its flag, zero-padded to 4 digits,
    // e.g. "2/5 name F0042".
    if (Engine().debugMode)
        std::snprintf(caption, sizeof caption, "%d/%d %s F%04d", v + 1, n, var.name.c_str(), var.flag);
    else std::snprintf(caption, sizeof caption, "%d/%d", v + 1, n);
    if (Sprite* c = ScreenSprite(slot::kViewerCaption)) {
        c->CreateLabel(caption, &text::Fonts().large, 0xFFFFFF, 28, 1);
        c->SetPosition(0, 0);
    }
    if (Runtime().backgroundOff)
        if (Sprite* b = ScreenSprite(slot::kViewerCaptionBack)) {
            // The backing box is 14 pixels per caption byte wide and 28 high, matching the
            // caption's size-28 label.
            b->CreateMessageBox(0, 0, 14 * int(std::strlen(caption)), 28);
            b->SetAlpha(255);
        }
    // The arrows are hidden on each change of variant. The viewer loop shows them again from the
    // next ScrollViewer pass.
    HideArrows();
}

}  // namespace

// 3 of 3 seen gives "3"; 1 of 3 gives "1/3"; with the debug view, 3 of 3 gives "3/3".
std::string CgCellLabel(int seen, int variants, bool debugView) {
    char text[32];
    if (seen == variants && !debugView) std::snprintf(text, sizeof text, "%d", variants);
    else std::snprintf(text, sizeof text, "%d/%d", seen, variants);
    return text;
}

// "%3d" right-aligns, so 7 becomes "  7" → {−1, −1, 7} and 100 becomes {1, 0, 0}. Only the first
// three characters are read, and any non-digit, such as a minus sign, becomes −1.
std::array<int, 3> PercentDigits(int percent) {
    char text[16];
    std::snprintf(text, sizeof text, "%3d", percent);
    std::array<int, 3> d{-1, -1, -1};
    for (int k = 0; k < 3 && text[k]; ++k)
        if (text[k] >= '0' && text[k] <= '9') d[size_t(k)] = text[k] - '0';
    return d;
}

// The digits go at x 458, 495 and 532, y 540; each digit picks the frame of "_Om_No" with that
// number. Blank places load no button.
void ShowPercentage(int percent) {
    std::array<int, 3> d = PercentDigits(percent);
    for (int k = 0; k < 3; ++k)
        if (d[size_t(k)] >= 0 && LoadButton(slot::kPercentFirst + k, "_Om_No", 458 + 37 * k, 540))
            SetFrame(slot::kPercentFirst + k, d[size_t(k)]);
    // the digits pictures hold no sign: a "%" in the large font follows the last digit, centred on
    // its height
    Sprite* last = ScreenSprite(slot::kPercentFirst + 2);
    Sprite* sign = ScreenSprite(slot::kPercentSign);
    // Without a loaded last digit there is nothing to align the sign to, so it is skipped.
    if (!last || !sign || !last->IsLoaded()) return;
    if (sign->CreateLabel("%", &text::Fonts().large, 0xFFFFFF, 28, 1))
        sign->SetPosition(458 + 37 * 3, 540 + (last->GetHeight() - 32) / 2);
}

// Index 4 has no tab, so its slot stays empty. Tab k answers to code 11 + k, and Run turns that
// into result k + 1, i.e. section k. The return tab (k = 5) gives result 6.
void LoadTabs(int section) {
    constexpr const char* kTabs[6] = {"_Om_Cg", "_Om_Ks", "_Om_Mu", "_Om_Vo", nullptr, "_Om_Ret"};
    for (int k = 0; k < 6; ++k) {
        if (!kTabs[k]) continue;
        LoadButton(slot::kTabFirst + k, kTabs[k], k < 5 ? 542 : 834, k < 5 ? 14 : 542);
    }
    SetFrame(slot::kTabFirst + section, 2);
}

// The current tab, at frame 2, is never returned. `last` decides which tab wins when hit boxes
// overlap.
int HoveredTab(int mx, int my, bool last) {
    int found = -1;
    for (int k = 0; k < 6; ++k)
        if (VisibleFrame(slot::kTabFirst + k) != 2 && Hit(slot::kTabFirst + k, mx, my)) {
            found = 11 + k;
            if (!last) break;
        }
    return found;
}

void ResetTabs() {
    for (int k = 0; k < 6; ++k)
        if (VisibleFrame(slot::kTabFirst + k) != 2) SetFrame(slot::kTabFirst + k, 0);
}

// Starting from −1 makes the search begin at variant 0.
int FirstShownVariant(const CgCell& cell, const GameState& s, bool all) {
    return NextShownVariant(cell, s, -1, 1, all);
}

// The search stops at either end: from 2 going −1, it checks 1 and then 0.
int NextShownVariant(const CgCell& cell, const GameState& s, int from, int direction, bool all) {
    for (int v = from + direction; v >= 0 && v < VariantCount(cell); v += direction)
        if (all || s.Flag(cell.variants[size_t(v)].flag)) return v;
    return -1;
}

// For each axis, nothing changes when the picture fits the screen. Otherwise pos runs from screen
// − size up to 0. Example: a picture 200 pixels taller than the screen has y in −200..0; at −196,
// a mouse near the bottom gives −204, which is clamped to −200 and clears the down arrow.
void ScrollViewer(int w, int h, int mouseX, int mouseY, ViewerScroll* v) {
    auto axis = [](int size, int screen, int mouse, int* pos, bool* before, bool* after) {
        if (size <= screen) return;
        if (*pos < 0) *before = true;
        if (*pos > screen - size) *after = true;
        if (mouse > screen - 100) {
            *pos -= 8;
            if (*pos < screen - size) {
                *pos = screen - size;
                *after = false;
            }
        } else if (mouse < 100) {
            *pos += 8;
            if (*pos > 0) {
                *pos = 0;
                *before = false;
            }
        }
    };
    // The vertical axis feeds arrows 0 and 1 (up, down); the horizontal axis feeds 2 and 3 (left,
    // right).
    axis(h, kSceneHeight, mouseY, &v->y, &v->arrows[0], &v->arrows[1]);
    axis(w, kSceneWidth, mouseX, &v->x, &v->arrows[2], &v->arrows[3]);
}

// A cell with no shown variant opens nothing. Otherwise the page's slots are hidden behind a fade
// and the first shown variant appears. Decide and log-down step forward; a decide on the last
// variant leaves. Log-up steps back, and cancel leaves.
void ViewCg(Interpreter& cs, int page, int cellIndex) {
    auto& e = Engine();
    const CgCell& cell = Content().cg[size_t(kCgCellsPerPage * page + cellIndex)];
    const bool all = Runtime().allExtras;
    const int n = VariantCount(cell);
    int v = FirstShownVariant(cell, *cs.state, all);
    if (v < 0) return;
    FadeScreen(cs, true);
    SavedVisibility hidden;
    // The page's own visibility is saved so Restore brings the page back exactly as it was.
    hidden.SaveAndHide(slot::kScreenBack, slot::kExtrasLast);
    ShowVariant(cs, cell, v, n);
    ViewerScroll scroll;
    FadeScreen(cs, false);
    for (;;) {
        if (e.closing) break;
        // Closing breaks out to the fade and restore below. A failing pump or frame, or a title
        // request, returns at once.
        if (!cs.Pump() || e.titleRequested || !cs.Frame()) return;
        if (InputEvents & (InDecide | InLogDown)) {
            const bool decide = InputEvents & InDecide;
            InputConsumeAll();
            int next = NextShownVariant(cell, *cs.state, v, 1, all);
            if (next < 0 && decide) break;
            if (next >= 0) v = next;
            // With no next variant, log-down shows the same variant again, which also resets its
            // caption and arrows.
            ShowVariant(cs, cell, v, n);
            scroll = ViewerScroll();
        } else if (InputEvents & InLogUp) {
            InputConsumeAll();
            int prev = NextShownVariant(cell, *cs.state, v, -1, all);
            if (prev >= 0) v = prev;
            ShowVariant(cs, cell, v, n);
            scroll = ViewerScroll();
        } else if (InputEvents & InCancel) {
            InputConsumeAll();
            break;
        }
        Sprite* p = ScreenSprite(slot::kViewerPicture);
        if (p && p->IsLoaded()) {
            // The flags are seeded from the arrows' current visibility, so ScrollViewer only adds
            // to or clears what is already shown.
            scroll.arrows.fill(false);
            for (int k = 0; k < 4; ++k)
                if (Sprite* a = ScreenSprite(slot::kViewerArrowFirst + k))
                    scroll.arrows[size_t(k)] = a->IsVisible();
            ScrollViewer(p->GetWidth(), p->GetHeight(), cs.sceneMouseX, cs.sceneMouseY, &scroll);
            for (int k = 0; k < 4; ++k)
                if (Sprite* a = ScreenSprite(slot::kViewerArrowFirst + k)) a->SetVisible(scroll.arrows[size_t(k)]);
            p->SetPosition(scroll.x, scroll.y);
        }
    }
    FadeScreen(cs, true);
    // The viewer's picture and caption slots are released before the page is restored.
    ReleaseSlots(slot::kViewerPicture, slot::kViewerCaption);
    hidden.Restore();
    FadeScreen(cs, false);
}

int RunCgGallery(Interpreter& cs) { return CgPage(cs).Run(); }

// Each section page returns a result r. An r of 1..5 switches to section r − 1 and loops: from the
// CG page, the music tab (code 13) returns 3 and opens section 2. 0 or 6 ends the menu with true.
// Closing ends it with false.
bool RunExtras(Interpreter& cs) {
    auto& e = Engine();
    RestartTitleMusic();
    // extrasRunning stays set across every section switch and is cleared on both ways out.
    Engine().extrasRunning = true;
    for (;;) {
        int r;
        switch (ExtrasSection()) {
            case 0: r = RunCgGallery(cs); break;
            case 1: r = RunRecollectionPage(cs); break;
            case 2: r = RunMusicRoom(cs); break;
            case 3: r = RunVoiceRoom(cs); break;
            default: r = 0; break;
        }
        if (e.closing) {
            Engine().extrasRunning = false;
            return false;
        }
        if (r < 1 || r > 5) break;
        ExtrasSection() = r - 1;
    }
    Engine().extrasRunning = false;
    return true;
}

}  // namespace lumeno::flow
