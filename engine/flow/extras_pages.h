#pragma once
// Pieces shared by the extras pages (inside the game-flow folder only).
class Interpreter;

namespace lumeno::flow {

// The loop every section page runs: hover on mouse movement, a frame only when the hover changed
// (otherwise a short sleep), the tabs, decide, cancel. Pages return 0 (cancel), a tab's section + 1,
// or 6 (the return tab).
class SectionPage {
public:
    SectionPage(Interpreter& cs, int idleMs) : cs_(cs), idleMs_(idleMs) {}
    virtual ~SectionPage() = default;
    int Run();

protected:
    virtual void Build() = 0;
    virtual int Hover(int mx, int my) = 0;
    virtual void Highlight() = 0;
    // A decide on the hovered code (not a tab): -1 goes on, otherwise the page's result.
    virtual int Decide() = 0;
    // Other input events; true when one was taken.
    virtual bool OtherInput() { return false; }
    virtual void Tick() {}
    virtual int CancelResult() { return 6; }
    virtual void Leave();
    // Releases the page's slots and loads its background.
    void Begin(const char* background);
    void Redraw() {
        drawn_ = -2;
        lastX_ = lastY_ = -2;
    }

    Interpreter& cs_;
    int idleMs_;
    int hovered_ = -1, drawn_ = -2;
    int lastX_ = -2, lastY_ = -2;
};

// The three percentage digits in slots 190..192 ("%3d": blanks get no picture).
void ShowPercentage(int percent);
// The section tabs in 141..146, the current section's at frame 2.
void LoadTabs(int section);
// The hovered tab's code (11..16) among those not at frame 2: the first hit, or with `last` the last.
int HoveredTab(int mx, int my, bool last);
// Tabs not at frame 2 back to frame 0.
void ResetTabs();

// The CG viewer for one cell.
void ViewCg(Interpreter& cs, int page, int cellIndex);

// The section pages: each returns 0 (cancel), 1..5 (a tab: that section + 1) or 6 (the return tab).
int RunCgGallery(Interpreter& cs);
int RunRecollectionPage(Interpreter& cs);
int RunMusicRoom(Interpreter& cs);
int RunVoiceRoom(Interpreter& cs);

}  // namespace lumeno::flow
