// The save and load screens and the save and load words.
#include "engine/flow/save_screen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/flow/comment_dialog.h"
#include "engine/flow/save_data.h"
#include "engine/records/state_record.h"
#include "engine/render/glyph.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/resources/file.h"
#include "engine/script/commands.h"
#include "engine/script/frame_driver.h"
#include "engine/script/interpreter.h"
#include "platform/dialog.h"
#include "platform/encoding.h"

namespace lumeno::flow {

namespace {

using platform::Sj;

// A page holds ten slots and there are eight pages, so slot numbers run from 1 to 80.
constexpr int kSlotsPerPage = 10;
constexpr int kPages = 8;
constexpr int kChosenFrame = 2;  // frame 2 of a button marks it as chosen; chosen buttons are not hovered
// Item numbers shared by ItemAt, Hover and Decide: 0 to 9 are the slot boxes, 10 to 19 the
// thumbnails, 20 to 29 the big-picture buttons, 40 is close, 41 to 48 are the page buttons, the
// two negatives are the erase toggles, and -1 is nothing.
constexpr int kItemClose = 40;
constexpr int kItemFirstPage = 41;
constexpr int kItemEraseOff = -44, kItemEraseOn = -43;
constexpr size_t kCaptionSize = 128;
// The caption stored for a slot that has no save file; Empty compares against it.
const char kEmptyMark[] = "\x01";

struct SlotRect {
    int x, y, w, h;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// Slots 0 to 4 form the left column at x 202 and slots 5 to 9 the right column at x 705, with each
// row 95 pixels lower; k = 7 gives a box at (705, 255), 290 by 51.
SlotRect RectOf(int k) { return {k < 5 ? 202 : 705, 65 + 95 * (k % 5), 290, 51}; }


void Release(int n) {
    if (Sprite* s = SpriteAt(n)) s->Clear();
}

bool Loaded(int n) {
    Sprite* s = SpriteAt(n);
    return s && s->IsLoaded();
}

void SetFrame(int n, int frame) {
    if (Loaded(n)) SpriteAt(n)->SetFrame(frame);
}

// The current page button and the active erase toggle sit at this frame; ItemAt skips chosen item
// buttons and Hover leaves their frame alone.
bool Chosen(int n) { return Loaded(n) && SpriteAt(n)->GetFrame() == kChosenFrame; }

bool Hits(int n, int x, int y) {
    Sprite* s = SpriteAt(n);
    return s && s->HitTest(x, y);
}

// "Save%03ds.bmp" / "Save%03db.bmp"
std::string ThumbnailName(int slot, char size) {
    char name[32];
    std::snprintf(name, sizeof name, "Save%03d%c.bmp", slot, size);
    return name;
}

// Tests existence by opening the file for reading, unlike GameFile, which asks the interpreter.
bool FileThere(const std::string& name) {
    FileHandle f;
    return f.Open(name, kOpenRead);
}

// A picture of this screen's set, "cg\_MLSave<part>" or "cg\_MLLoad<part>".
std::string Picture(int mode, const char* part) {
    return std::string("cg\\_ML") + (mode == kSaveMode ? "Save" : "Load") + part;
}

// Loads a picture into a slot (released first, so a rewritten file is read again) and places it.
bool Show(int n, const std::string& path, int x, int y, int frame, bool visible) {
    Sprite* s = SpriteAt(n);
    if (!s) return false;
    s->Clear();
    if (!s->LoadPicture(path.c_str(), 0)) return false;
    s->SetPosition(x, y);
    s->SetAnimationStopped(1);  // a button's frames are its states, not an animation
    s->SetFrame(frame);
    s->SetVisible(visible ? 1 : 0);
    return true;
}

void ShowText(int n, const std::string& text, int x, int y) {
    Sprite* s = SpriteAt(n);
    if (!s || !s->CreateLabel(text.c_str(), &text::Fonts().large, 0xFFFFFF, 28, 1)) return;
    s->SetPosition(x, y);
    s->SetVisible(1);
}

class SaveLoadScreenRun {
public:
    SaveLoadScreenRun(Interpreter& cs, int mode) : cs_(cs), mode_(mode) {}

    bool Run();

private:
    // For example, page 2 and k 3 give slot 20 + 3 + 1 = 24.
    int SlotNumber(int k) const { return kSlotsPerPage * page_ + k + 1; }
    bool Empty(int k) const { return captions_[k] == kEmptyMark; }
    bool GameFile(const std::string& path) { return cs_.FileExists(path.c_str(), true); }

    void Enter();
    void Leave();
    int FirstPage() const;
    void DrawPage();
    void DrawSlot(int k);
    void DrawEraseButtons();
    int ItemAt(int x, int y);
    void Hover(int item);
    void MoveHover(int by);
    bool Decide(int item);
    bool ViewBigPicture(int slot);
    void SaveFromScreen(int k);
    void Erase(int k);

    Interpreter& cs_;
    const int mode_;
    int page_ = 0;
    bool erase_ = false;
    // Set once a load succeeds; Leave then leaves the sprites alone and Run returns it.
    bool loaded_ = false;
    // The item number currently drawn as hovered, -1 for none.
    int hovered_ = -1;
    std::string captions_[kSlotsPerPage];
    // One byte per sprite below the screen's range, recorded by Enter and given back by Leave.
    uint8_t shown_[slot::kSaveScreenFirst] = {};
    ScreenCapture capture_;
};

void SaveLoadScreenRun::Enter() {
    // Captured before the scene's sprites are hidden, so thumbnails of saves made here show the
    // game scene rather than this screen.
    capture_ = CaptureScreen();
    for (int n = 0; n < slot::kSaveScreenFirst; ++n) {
        Sprite* s = SpriteAt(n);
        shown_[n] = s ? s->IsVisible() : 0;
        if (s) s->SetVisible(0);
    }
    page_ = FirstPage();
    erase_ = false;
    DrawPage();
    // Clearing closeRequest here keeps a request left from an earlier run from ending this one at
    // once.
    SaveLoadScreen().open = true;
    SaveLoadScreen().closeRequest = false;
}

void SaveLoadScreenRun::Leave() {
    SaveLoadScreen().page[mode_] = page_;
    SaveLoadScreen().open = false;
    // After a load the state was replaced, so neither the screen's sprites nor the old scene's
    // visibility are touched.
    if (!loaded_) {
        for (int n = slot::kSaveScreenFirst; n <= slot::kSaveScreenLast; ++n) Release(n);
        for (int n = 0; n < slot::kSaveScreenFirst; ++n)
            if (Sprite* s = SpriteAt(n); s && shown_[n]) s->SetVisible(1);
    }
    capture_ = ScreenCapture();
}

// The page of the newest player save when the settings ask for it, else the page shown last.
int SaveLoadScreenRun::FirstPage() const {
    const auto& save = Settings().Save;
    // With the setting off for this mode, the page remembered from the last run is used.
    if (!(mode_ == kLoadMode ? save.LoadNew : save.SaveNew)) return SaveLoadScreen().page[mode_];
    int newest = 0;
    int32_t newestDate = 0, newestTime = 0;
    for (int n = 1; n <= kPlayerSlots; ++n) {
        FileHandle f;
        int32_t date = 0, time = 0;
        if (!f.Open(SaveFileName(n), kOpenRead) || !f.GetTimeStamp(&date, &time)) continue;
        // among equal times the higher slot
        if (!newest || date > newestDate || (date == newestDate && time >= newestTime)) {
            newest = n;
            newestDate = date;
            newestTime = time;
        }
    }
    // The newest save in slot 24 gives page (24 - 1) / 10 = 2; with no player save the remembered
    // page is used.
    return newest ? (newest - 1) / kSlotsPerPage : SaveLoadScreen().page[mode_];
}

void SaveLoadScreenRun::DrawPage() {
    if (!Runtime().backgroundOff) {
        std::string back = Picture(mode_, "Back.bmp");
        // The BMP background is preferred, then the PSD; with neither, no background is drawn.
        if (!GameFile(back)) back = Picture(mode_, "Back.psd");
        if (GameFile(back)) Show(slot::kSaveBack, back, 0, 0, 0, true);
    }
    // The selection frame is loaded hidden; Hover moves it over the hovered slot and shows it.
    if (std::string frame = Picture(mode_, "Sel.psd"); GameFile(frame)) Show(slot::kSaveFrame, frame, 0, 0, 0, false);
    for (int k = 0; k < kSlotsPerPage; ++k) DrawSlot(k);
    for (int d = 1; d <= kPages; ++d) {
        const std::string button = Picture(mode_, ("P" + std::to_string(d) + ".psd").c_str());
        // Page button d for the current page is drawn at the chosen frame, which also keeps it
        // from being hovered.
        if (GameFile(button)) Show(slot::kSaveClose + d, button, 624, 25, d - 1 == page_ ? kChosenFrame : 0, true);
    }
    DrawEraseButtons();
}

void SaveLoadScreenRun::DrawSlot(int k) {
    // Released first so that a slot which became empty, after an erase or a page change, shows
    // nothing old.
    Release(slot::kSaveDateFirst + k);
    Release(slot::kSaveThumbFirst + k);
    Release(slot::kSaveBigButtonFirst + k);
    const int n = SlotNumber(k);
    FileHandle f;
    if (!f.Open(SaveFileName(n), kOpenRead)) {
        captions_[k] = kEmptyMark;
        return;
    }
    // the caption is the comment field's first 128 bytes
    char comment[kCaptionSize] = {};
    // At most 127 bytes are read into the zeroed buffer, so the text always ends inside it; a
    // failed seek leaves an empty caption.
    if (f.Seek(int32_t(state::kComment), kSeekBegin)) f.Read(comment, int32_t(kCaptionSize) - 1);
    captions_[k].assign(comment, strnlen(comment, kCaptionSize));
    int32_t date = 0, time = 0;
    f.GetTimeStamp(&date, &time);
    f.Close();
    char when[64];
    // The date and time are decimal-packed: date / 10000 is the year, then the month and day; a
    // time of 134512 prints as 13:45, with the seconds dropped.
    std::snprintf(when, sizeof when, "%4d/%02d/%02d %02d:%02d", date / 10000, date / 100 % 100, date % 100,
                  time / 10000, time / 100 % 100);
    const SlotRect r = RectOf(k);
    ShowText(slot::kSaveDateFirst + k, when, r.x + 32, r.y + 10);
    if (const std::string small = ThumbnailName(n, 's'); FileThere(small))
        Show(slot::kSaveThumbFirst + k, small, r.x - 155, r.y + 3, 0, true);
    // The big-picture button appears only when the slot has a big thumbnail and this screen's set
    // has the button picture.
    if (FileThere(ThumbnailName(n, 'b')))
        if (const std::string button = Picture(mode_, "Big.psd"); GameFile(button))
            Show(slot::kSaveBigButtonFirst + k, button, r.x + 52, r.y + 53, 0, true);
}

void SaveLoadScreenRun::DrawEraseButtons() {
    const std::string off = Picture(mode_, "EraseOff.psd"), on = Picture(mode_, "EraseOn.psd");
    if (GameFile(off)) Show(slot::kSaveEraseOff, off, 305, 0, erase_ ? 0 : kChosenFrame, true);
    if (GameFile(on)) Show(slot::kSaveEraseOn, on, 305, 0, erase_ ? kChosenFrame : 0, true);
}

// Slot boxes win over thumbnails, and thumbnails over big buttons; item buttons map from sprite
// number to item by subtracting 340, the offset that Hover adds back.
int SaveLoadScreenRun::ItemAt(int x, int y) {
    for (int k = 0; k < kSlotsPerPage; ++k)
        if (RectOf(k).Contains(x, y)) return k;
    for (int k = 0; k < kSlotsPerPage; ++k)
        if (Hits(slot::kSaveThumbFirst + k, x, y)) return 10 + k;
    for (int k = 0; k < kSlotsPerPage; ++k)
        if (Hits(slot::kSaveBigButtonFirst + k, x, y)) return 20 + k;
    for (int n = slot::kSaveItemFirst; n <= slot::kSaveItemLast; ++n)
        if (!Chosen(n) && Hits(n, x, y)) return n - 340;
    if (Hits(slot::kSaveEraseOff, x, y)) return kItemEraseOff;
    if (Hits(slot::kSaveEraseOn, x, y)) return kItemEraseOn;
    return -1;
}

void SaveLoadScreenRun::Hover(int item) {
    hovered_ = item;
    if (Sprite* s = SpriteAt(slot::kSaveFrame)) s->SetVisible(0);
    // Whatever was shown for the previous hover is released or reset before the new one is drawn.
    for (int n = slot::kSaveComment; n <= slot::kSaveHoverLast; ++n) Release(n);
    Release(slot::kSaveBigPicture);
    const struct {
        int slot, item;
    } erase[] = {{slot::kSaveEraseOff, kItemEraseOff}, {slot::kSaveEraseOn, kItemEraseOn}};
    for (const auto& b : erase)
        if (!Chosen(b.slot)) SetFrame(b.slot, item == b.item ? 1 : 0);
    for (int n = slot::kSaveItemFirst; n <= slot::kSaveItemLast; ++n)
        if (!Chosen(n)) SetFrame(n, 0);
    for (int k = 0; k < kSlotsPerPage; ++k) SetFrame(slot::kSaveBigButtonFirst + k, 0);
    if (item >= 0 && item < kSlotsPerPage) {
        const SlotRect r = RectOf(item);
        if (Sprite* s = SpriteAt(slot::kSaveFrame); s && s->IsLoaded()) {
            s->SetPosition(r.x, r.y);
            s->SetVisible(1);
        }
        if (!Empty(item)) ShowText(slot::kSaveComment, captions_[item], mode_ == kSaveMode ? 118 : 53, 557);
    } else if (item >= 10 && item < 30) {
        SetFrame(slot::kSaveBigButtonFirst + item % 10, 1);
    } else if (item >= kItemClose && item < kItemClose + 15) {
        SetFrame(item + 340, 1);
    }
}

// The arrow keys walk the ten slots: by one up and down, by a column left and right.
void SaveLoadScreenRun::MoveHover(int by) {
    // Hovering nothing or a non-slot item starts at slot 0; from slot 3, by 5 gives 8, and from
    // slot 7, by 5 gives 12, which is clamped to 9.
    int k = hovered_ >= 0 && hovered_ < kSlotsPerPage ? hovered_ + by : 0;
    if (k < 0) k = 0;
    if (k >= kSlotsPerPage) k = kSlotsPerPage - 1;
    Hover(k);
}

// The big thumbnail over everything, with its message bar; true when the player confirms it.
bool SaveLoadScreenRun::ViewBigPicture(int slotNumber) {
    const std::string big = ThumbnailName(slotNumber, 'b');
    if (!FileThere(big)) return false;
    constexpr int kFirst = slot::kSaveScreenFirst, kLast = kSpriteCount - 1;
    // One byte per sprite from the screen's first slot to the last sprite, so the whole scene and
    // screen can be hidden and restored.
    uint8_t shown[kLast - kFirst + 1] = {};
    for (int n = kFirst; n <= kLast; ++n) {
        Sprite* s = SpriteAt(n);
        shown[n - kFirst] = s ? s->IsVisible() : 0;
        if (s) s->SetVisible(0);
    }
    Show(slot::kSaveBigPicture, big, 0, 0, 0, true);
    if (std::string bar = Picture(mode_, "Msg.psd"); GameFile(bar)) Show(slot::kSaveBigMessage, bar, 244, 577, 0, true);
    // Input from the decide that opened the view is dropped so it does not confirm at once.
    InputConsumeAll();
    bool confirmed = false;
    for (;;) {
        if (FrameIdle(cs_, true, true)) break;
        const int x = cs_.sceneMouseX, y = cs_.sceneMouseY;
        int on = -1;
        for (int n : {slot::kSaveBigYes, slot::kSaveBigNo}) {
            // Only the first of Yes and No under the pointer lights up.
            const bool hit = on < 0 && Hits(n, x, y);
            if (hit) on = n;
            SetFrame(n, hit ? 1 : 0);
        }
        if (InputEvents & InDecide) {
            // A decide confirms unless the pointer is on No, so a decide elsewhere on the picture
            // confirms too.
            confirmed = on != slot::kSaveBigNo;
            break;
        }
        // A cancel, or FrameIdle reporting true, leaves confirmed false.
        if (InputEvents & InCancel) break;
        InputConsumeAll();
    }
    InputConsumeAll();
    for (int n = kFirst; n <= kLast; ++n)
        if (Sprite* s = SpriteAt(n)) s->SetVisible(shown[n - kFirst]);
    // Releases the big picture, its bar and the Yes and No sprites, so the next view loads them
    // fresh.
    for (int n = slot::kSaveBigPicture; n <= slot::kSaveBigNo; ++n) Release(n);
    return confirmed;
}

void SaveLoadScreenRun::SaveFromScreen(int k) {
    const int n = SlotNumber(k);
    std::string comment = DefaultComment();
    // A cancelled comment dialog saves nothing.
    if (!CommentDialog::ShowModal(comment)) return;
    // The comment goes into the state's 256-byte comment field before the overwrite question is
    // asked.
    if (GameState* st = cs_.state) st->PutText(state::kComment, 256, comment.c_str());
    // With OverWriteCheck set and a save already in the slot, any answer but Yes leaves the slot
    // as it was.
    if (Settings().Save.OverWriteCheck && FileThere(SaveFileName(n)) &&
        platform::MessageBox(Sj("上書きしてよろしいですか？"), kVersionCaption, platform::MsgButtons::YesNo,
                             platform::MsgIcon::Question, 1) != platform::MsgResult::Yes)
        return;
    // The save takes the capture made on entry; DrawSlot then shows the new date, caption and
    // thumbnail.
    SaveSlotWithThumbnails(cs_, n, capture_);
    DrawSlot(k);
}

void SaveLoadScreenRun::Erase(int k) {
    const int n = SlotNumber(k);
    // An empty slot asks nothing.
    if (!FileThere(SaveFileName(n))) return;
    if (platform::MessageBox(Sj("消去してよろしいですか？"), kVersionCaption, platform::MsgButtons::YesNo,
                             platform::MsgIcon::Question, 1) != platform::MsgResult::Yes)
        return;
    // The save and both of its thumbnails are deleted; DrawSlot then shows the slot as empty.
    FileHandle::Delete(SaveFileName(n));
    FileHandle::Delete(ThumbnailName(n, 's'));
    FileHandle::Delete(ThumbnailName(n, 'b'));
    DrawSlot(k);
}

// A decide on the hovered item; true when the screen closes.
bool SaveLoadScreenRun::Decide(int item) {
    if (item == kItemClose) return true;
    if (item >= kItemFirstPage && item < kItemFirstPage + kPages) {
        // Item 41 shows page 0 and item 48 page 7; the hover is cleared because the boxes now
        // belong to another page.
        page_ = item - kItemFirstPage;
        DrawPage();
        Hover(-1);
        return false;
    }
    if (item == kItemEraseOff || item == kItemEraseOn) {
        erase_ = item == kItemEraseOn;
        DrawEraseButtons();
        Hover(-1);
        return false;
    }
    // Any other item, including -1, does nothing.
    if (item < 0 || item >= 30) return false;
    const int k = item % 10;
    if (erase_) {
        Erase(k);
    } else {
        // A thumbnail or big button goes through the big view first; without a big file, or
        // without confirmation, nothing happens.
        if (item >= 10 && !ViewBigPicture(SlotNumber(k))) return false;
        if (mode_ == kSaveMode) {
            SaveFromScreen(k);
        } else if (!Empty(k) && LoadSlot(cs_, SlotNumber(k), true)) {
            loaded_ = true;
            return true;
        }
    }
    // Hovering again redraws the caption and frames from the slot's new state.
    Hover(item);
    return false;
}

bool SaveLoadScreenRun::Run() {
    Enter();
    InputConsumeAll();
    int lastX = -1, lastY = -1;
    bool first = true;
    for (;;) {
        if (FrameIdle(cs_, true, true)) break;
        // The hover is worked out on the first frame and afterwards only when the pointer moves,
        // so the arrow keys can move it while the mouse is still.
        if (first || cs_.sceneMouseX != lastX || cs_.sceneMouseY != lastY) {
            first = false;
            lastX = cs_.sceneMouseX;
            lastY = cs_.sceneMouseY;
            const int item = ItemAt(lastX, lastY);
            if (item != hovered_) Hover(item);
        }
        // The events are copied and then consumed, so each one acts only once.
        const uint32_t ev = InputEvents;
        InputConsumeAll();
        if (ev & InDecide) {
            if (Decide(hovered_)) break;
            InputConsumeAll();  // what the dialogs of the decide left behind
        } else if ((ev & InCancel) || SaveLoadScreen().closeRequest) {
            break;
        } else if (ev & (InLogUp | InLogDown)) {
            // LogUp goes forward and wraps, so page 7 becomes 0; LogDown from page 0 becomes 7.
            page_ = (ev & InLogUp) ? (page_ + 1) % kPages : (page_ + kPages - 1) % kPages;
            DrawPage();
            // Hovering the same item again lights that slot and its caption on the new page.
            Hover(hovered_);
        } else if (ev & InUp) {
            MoveHover(-1);
        } else if (ev & InDown) {
            MoveHover(1);
        } else if (ev & InLeft) {
            MoveHover(-5);
        } else if (ev & InRight) {
            MoveHover(5);
        }
    }
    Leave();
    return loaded_;
}

bool SaveLoadWord(Interpreter& cs, const CommandArgs& args) {
    cs.SkipCommandWord();
    // The mode comes from the command row's fixed number, kSaveMode or kLoadMode.
    OpenSaveLoadScreen(cs, args.Num(0));
    return true;
}

using namespace fix;

constexpr CommandRow kSaveScreenCommands[] = {
    {"save", {I(kSaveMode)}, "", K, SaveLoadWord},
    {"load", {I(kLoadMode)}, "", K, SaveLoadWord},
};

}  // namespace

SaveLoadScreenState& SaveLoadScreen() {
    static SaveLoadScreenState s;
    return s;
}

bool OpenSaveLoadScreen(Interpreter& cs, int mode) {
    // Any mode other than kLoadMode runs the save screen.
    SaveLoadScreenRun run(cs, mode == kLoadMode ? kLoadMode : kSaveMode);
    return run.Run();
}

void RegisterSaveScreenCommands() { RegisterCommands(kSaveScreenCommands); }

}  // namespace lumeno::flow
