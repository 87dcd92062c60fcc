// Keys in the dialogs of a window (SDL's dummy video driver): a key tapped faster than one frame,
// pressed and released before the dialog draws again, still answers the question.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/host.h"
#include "platform/pad.h"
#include "platform/testing/window_events.h"
#include "platform/ui_widgets.h"
#include "platform/video.h"
#include "tests/support/machine_tools.h"
#include "tests/support/posix.h"

using namespace lumeno::platform;

TEST(DialogKeys, AQuickTapAnswersTheQuestion) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    InitHost(HostOptions{});
    ASSERT_TRUE(CreateMainWindow(1024, 600, "keys test"));
    struct Case {
        char key;
        int defaultButton;
        MsgResult want;
    } cases[] = {{'y', 1, MsgResult::Yes}, {'n', 0, MsgResult::No}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        PushKeyTap(c.key);
        // A lost key would leave the box up: it is closed instead, late enough that a slow machine's
        // first frames of the box never meet it.
        int guard = StartCloseGuard(30000);
        MsgResult got =
            MessageBox(Sj("よろしいですか？"), Sj("確認"), MsgButtons::YesNo, MsgIcon::Question, c.defaultButton);
        StopCloseGuard(guard);
        EXPECT_EQ(got, c.want);
    }
    DestroyMainWindow();
}

// The keys of a message box in a real window (an X display of its own): Escape gives the box's
// cancelling answer, Return and Space press the focused button (the default one as the box opens),
// a letter its button. Then the popup menu's access keys. The table runs in a child under the virtual display; its exit code says
// whether every row held.
TEST(DialogKeys, KeysAnswerBoxesAndChooseMenuItemsAsTheirButtonsSay) {
    if (std::getenv("LUMENO_DIALOG_KEYS_CHILD")) {
        unsetenv("SDL_VIDEODRIVER");
        InitHost(HostOptions{});
        ASSERT_TRUE(CreateMainWindow(1024, 600, "keys test"));
        struct Case {
            const char* key;
            MsgButtons buttons;
            int defaultButton;
            MsgResult want;
        } cases[] = {
            {"Escape", MsgButtons::YesNo, 0, MsgResult::No},      {"Escape", MsgButtons::YesNo, 1, MsgResult::No},
            {"Escape", MsgButtons::OkCancel, 0, MsgResult::Cancel}, {"Escape", MsgButtons::Ok, 0, MsgResult::Ok},
            {"Escape", MsgButtons::YesNoCancel, 0, MsgResult::Cancel},
            {"Return", MsgButtons::YesNo, 1, MsgResult::No},      {"Return", MsgButtons::YesNo, 0, MsgResult::Yes},
            {"Return", MsgButtons::Ok, 0, MsgResult::Ok},         {"Return", MsgButtons::OkCancel, 1, MsgResult::Cancel},
            {"Space", MsgButtons::YesNo, 0, MsgResult::Yes},      {"Space", MsgButtons::YesNo, 1, MsgResult::No},
            {"Y", MsgButtons::YesNo, 1, MsgResult::Yes},          {"N", MsgButtons::YesNo, 0, MsgResult::No},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.key) + " on default button " + std::to_string(c.defaultButton));
            PushNamedKeyTap(c.key);
            const int guard = StartCloseGuard(30000);
            const MsgResult got = MessageBox(Sj("よろしいですか？"), Sj("確認"), c.buttons, MsgIcon::Question, c.defaultButton);
            StopCloseGuard(guard);
            EXPECT_EQ(int(got), int(c.want));
        }
        // The popup menu: an item's access key chooses it, a disabled item's key does nothing, and
        // Escape closes the menu without a choice.
        const std::vector<MenuEntry> menu = {{"キャンセル(&A)"}, {"タイトル画面に戻る(&T)"}, {"無効(&D)", false}};
        struct MenuCase {
            std::vector<const char*> keys;
            int want;
        } menuCases[] = {{{"T"}, 1}, {{"A"}, 0}, {{"D", "Escape"}, -1}, {{"Escape"}, -1}};
        for (const MenuCase& c : menuCases) {
            SCOPED_TRACE(std::string("popup ") + c.keys.front());
            for (const char* k : c.keys) PushNamedKeyTap(k);
            const int guard = StartCloseGuard(30000);
            const auto t0 = std::chrono::steady_clock::now();
            EXPECT_EQ(PopupMenu(menu), c.want);
            // closed by the keys, not by the guard's close click
            EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
            StopCloseGuard(guard);
        }
        DestroyMainWindow();
        return;
    }
    using lumeno::testing::HaveTool;
    LUMENO_NEED_TOOL(HaveTool("xvfb-run"), "a virtual X display (xvfb-run)");
    const std::string cmd = "LUMENO_DIALOG_KEYS_CHILD=1 SDL_AUDIODRIVER=dummy " +
                            lumeno::testing::VirtualDisplayRun("1280x800x24") + "'" + ExecutablePath() +
                            "' --gtest_filter=DialogKeys.KeysAnswerBoxesAndChooseMenuItemsAsTheirButtonsSay";
    const int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << "the child run failed or crashed (status " << rc << ")";
}

namespace {

// Rows of the screen (a photograph under the virtual display) that show a menu item's highlight: a
// strong blue across much of a row.
std::vector<int> HighlightRows(int* pointerY) {
    *pointerY = -1;
    if (std::system("xwd -root -silent | convert xwd:- -depth 8 rgb:popup.rgb") != 0) return {};
    std::ifstream f("popup.rgb", std::ios::binary);
    std::vector<uint8_t> px((std::istreambuf_iterator<char>(f)), {});
    if (px.size() != size_t(1280) * 800 * 3) return {};
    std::vector<int> rows;
    for (int y = 0; y < 800; ++y) {
        int blue = 0;
        for (int x = 0; x < 1280; ++x) {
            const uint8_t* p = &px[(size_t(y) * 1280 + x) * 3];
            blue += p[2] > 150 && p[2] > p[0] + 80;
        }
        if (blue > 60) rows.push_back(y);
    }
    if (FILE* pipe = popen("xdotool getmouselocation", "r")) {
        int x = 0;
        if (std::fscanf(pipe, "x:%d y:%d", &x, pointerY) != 2) *pointerY = -1;
        pclose(pipe);
    }
    return rows;
}

}  // namespace

// The popup menu highlights the item in focus: the one under the pointer, or the one the pad's
// D-pad reached (the pointer resting outside the items). The menu is photographed while it is open.
TEST(DialogKeys, ThePopupHighlightsTheItemUnderThePointerOrThePadFocus) {
    if (std::getenv("LUMENO_POPUP_FOCUS_CHILD")) {
        unsetenv("SDL_VIDEODRIVER");
        InitHost(HostOptions{});
        ASSERT_TRUE(CreateMainWindow(1024, 600, "popup test"));
        const std::vector<MenuEntry> menu = {{"キャンセル(&A)"}, {"クイックセーブ(&2)"}, {"クイックロード(&1)"},
                                             {"ゲームの終了(&X)"}};
        for (const bool byPad : {true, false}) {  // the pad first: its menu also readies the UI
            SCOPED_TRACE(byPad ? "pad" : "pointer");
            WarpPointer(200, 150 + 200 * byPad);  // the menu opens at the pointer, which rests at its corner
            std::vector<int> rows;
            int pointerY = -1;
            std::thread photographer([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                if (byPad) {
                    PushPadPress(PadDpDown);
                    PushPadPress(PadDpDown);
                } else {
                    // a nudge (the menu is drawn where the pointer then is), then onto its second item
                    std::system("xdotool mousemove_relative 1 1");
                    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                    std::system("xdotool mousemove_relative 40 40");
                }
                // photographed until the highlight shows (a slow machine draws the menu late)
                for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                     rows.empty() && std::chrono::steady_clock::now() < end;) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    rows = HighlightRows(&pointerY);
                }
                PushNamedKeyTap("Escape");
            });
            const int guard = StartCloseGuard(30000);
            EXPECT_EQ(PopupMenu(menu), -1);
            StopCloseGuard(guard);
            photographer.join();
            EXPECT_FALSE(rows.empty()) << "no item is highlighted";
            if (rows.empty()) continue;
            // one band of one item's height
            EXPECT_LT(rows.back() - rows.front(), 40);
            EXPECT_EQ(rows.back() - rows.front() + 1, int(rows.size()));
            if (!byPad) {
                EXPECT_GE(pointerY, rows.front());
                EXPECT_LE(pointerY, rows.back());
            } else {
                // the second item: below the pointer (at the menu's corner), by more than an item
                EXPECT_GT(rows.front(), pointerY + (rows.back() - rows.front()));
            }
        }
        DestroyMainWindow();
        return;
    }
    using lumeno::testing::HaveTool;
    LUMENO_NEED_TOOL(HaveTool("xvfb-run") && HaveTool("xwd") && HaveTool("convert") && HaveTool("xdotool"),
                     "a virtual X display with screenshots (xvfb-run, xwd, ImageMagick, xdotool)");
    const std::string cmd = "cd '" + std::filesystem::temp_directory_path().string() +
                            "' && LUMENO_POPUP_FOCUS_CHILD=1 SDL_AUDIODRIVER=dummy " +
                            lumeno::testing::VirtualDisplayRun("1280x800x24") + "'" + ExecutablePath() +
                            "' --gtest_filter=DialogKeys.ThePopupHighlights*";
    const int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << "the child run failed or crashed (status " << rc << ")";
}

// A text dialog's character picker in a window, played by a pad: the presses of each pass move the
// cursor (the stick as the D-pad), pick through the dialog's rule (here: at most two two-byte
// characters), and Start takes the text; B on an empty edit leaves the dialog.
TEST(DialogKeys, APadPlaysTheTextDialogsCharacterPicker) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    InitHost(HostOptions{});
    ASSERT_TRUE(CreateMainWindow(1024, 600, "picker test"));
    TextDialog d;
    d.caption = Sj("名前の変更");
    d.okNeedsText = true;
    d.picker = {{Sj("ひらがな"), {Sj("あ"), Sj("い"), Sj("う")}}};
    auto rule = [](const std::string& t) { return t.substr(0, 4); };
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> moves;  // a button (axis -1), or an axis and its value
        bool ok;
        const char* text;
    } cases[] = {
        {"picks, the stick, a refused third, Start",
         {{PadA, 0}, {-1, 32767}, {-1, 0}, {PadA, 0}, {PadA, 0}, {PadStart, 0}},
         true,
         "あい"},
        {"B deletes, then leaves the empty edit", {{PadB, 0}, {PadB, 0}}, false, "う"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto [button, value] : c.moves) {
            if (button >= 0) PushPadPress(button);
            else PushPadAxis(AxisLeftX, value);
        }
        std::string text = c.ok ? "" : Sj("う");
        const int guard = StartCloseGuard(30000);
        const bool ok = EditTextDialog(d, text, rule);
        StopCloseGuard(guard);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(text, Sj(c.text));
    }
    DestroyMainWindow();
}
