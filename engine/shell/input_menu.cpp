// The popup menu of the right button, shown by the platform UI at the mouse.

#include <functional>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/flow/backlog.h"
#include "engine/flow/save_data.h"
#include "engine/flow/save_screen.h"
#include "engine/resources/file.h"
#include "engine/shell/debug_tools.h"
#include "engine/shell/input.h"
#include "engine/shell/main_window.h"
#include "engine/script/interpreter.h"
#include "platform/encoding.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "platform/video.h"

namespace lumeno {

namespace {

struct Item {
    std::string caption;  // UTF-8
    std::function<void()> action;
    bool enabled = true;
    bool checked = false;
    bool separatorBefore = false;
};

std::string Caption(const char* utf8) {
    // "(&X)" marks the access key in the form's captions; ImGui shows the text as it stands.
    return utf8;
}

// The debug items of the popup, in the form's order, with the main item each shares its mark with.
struct DebugEntry {
    const char* caption;
    void (*click)();
    debug::DebugItem checkOf;  // Other: no check mark
    debug::DebugItem sender;   // the switch handler's sender, Other when the item has its own handler
};
const DebugEntry kDebugEntries[] = {
    {"実行中の行(&D)...", debug::MnNowLineClick, debug::DebugItem::Other, debug::DebugItem::Other},
    {"行をコピー(&C)", debug::MnDebugCopyClick, debug::DebugItem::Other, debug::DebugItem::Other},
    {"立ちキャラをコピー(&P)", debug::MnGetSp3Click, debug::DebugItem::Other, debug::DebugItem::Other},
    {"エディタで開く(&E)", debug::MnEditorClick, debug::DebugItem::Other, debug::DebugItem::Other},
    {"フラグ(&F)...", debug::MnFlagClick, debug::DebugItem::Other, debug::DebugItem::Other},
    {"指定行番号までスキップ(&J)...", debug::MnJumpClick, debug::DebugItem::Other, debug::DebugItem::Other},
    {"次のスクリプトまでスキップ(&N)", debug::MnNextScrClick, debug::DebugItem::Other, debug::DebugItem::Other},
    {"選択肢を自動で選択(&L)", nullptr, debug::DebugItem::CmDebugSelect, debug::DebugItem::CmDebugSelect},
    {"分岐無視(&R)", nullptr, debug::DebugItem::CmDebugRoot, debug::DebugItem::CmDebugRoot},
    {"おまけＡＬＬオン(&O)", debug::MnExtrasClick, debug::DebugItem::CmExtras, debug::DebugItem::Other},
    {"音声存在チェック(&V)", nullptr, debug::DebugItem::CmVoiceChk, debug::DebugItem::CmVoiceChk},
    {"背景オフ(&B)", nullptr, debug::DebugItem::CmBackOff, debug::DebugItem::CmBackOff},
    {"仮データ自動作成", debug::MnMakeCgClick, debug::DebugItem::CmMakeCg, debug::DebugItem::Other},
};

// The items the popup shows now, prepared as the form prepares them each time it opens.
std::vector<Item> PrepareItems() {
    std::vector<Item> items;
    Interpreter* cs = Engine().script;
    auto add = [&](const char* caption, std::function<void()> fn) {
        Item it;
        it.caption = Caption(caption);
        it.action = std::move(fn);
        items.push_back(std::move(it));
        return &items.back();
    };
    add("キャンセル(&A)", [] { InputConsumeAll(); });
    // nothing to return to while the title menu (or a screen it opened) runs
    add("タイトル画面に戻る(&T)", MnTitleClick)->enabled = !Engine().titleMenuRunning;
    add("ゲームの終了(&X)", MnExitClick);
    bool separator = true;
    if (Engine().debugMode) {
        for (const DebugEntry& d : kDebugEntries) {
            std::function<void()> fn = d.click ? std::function<void()>(d.click)
                                               : std::function<void()>([s = d.sender] { debug::MnDebugRootClick(s); });
            Item* it = add(d.caption, std::move(fn));
            it->checked = debug::Checked(d.checkOf);
            it->separatorBefore = separator;
            separator = false;
        }
        separator = true;
    }
    size_t before = items.size();
    if (flow::Backlog().open) {
        add("バックログを終了(&4)", [] { flow::Backlog().closeRequest = true; });
    } else if (flow::SaveLoadScreen().open) {
        add("セーブ・ロードを終了(&5)", [] { flow::SaveLoadScreen().closeRequest = true; });
    } else if (Engine().replayRunning) {
        add("ウィンドウ表示(&H)", [cs] {
            if (cs) cs->HideWindowRequest = true;
        });
    } else if (!Engine().titleMenuRunning) {
        if (MessageWindowShown()) {
            add("ウィンドウを隠す(&H)", [cs] {
                if (cs) cs->HideWindowRequest = true;
            });
            // captions (with the reserved saves' dates) and enabled states as the save data keeps them
            auto jump = [&](flow::JumpItem item, std::function<void()> fn) {
                const flow::JumpMenuEntry& j = flow::JumpMenu(item);
                add(j.caption.c_str(), std::move(fn))->enabled = j.enabled;
            };
            jump(flow::JumpItem::CmQLoad, MnQLoadClick);
            jump(flow::JumpItem::CmQSave, MnQSaveClick);
            jump(flow::JumpItem::CmNext, MnNextClick);
            jump(flow::JumpItem::CmPrev, MnPrevClick);
            jump(flow::JumpItem::CmReturn, [cs] {
                if (cs) cs->ReturnBeforeJumpRequest = true;
            });
            // The drag items (their parent is hidden in the form) keep no state of their own: their
            // marks are Window/Drag itself.
        } else {
            add("ウィンドウを表示する(&H)", [cs] {
                if (cs) cs->HideWindowRequest = true;
            });
        }
    }
    if (items.size() > before) {
        items[before].separatorBefore = separator;
        separator = true;
    }
    Item* opt = add("詳細オプション(&G)...", [] {
        if (Input().showOptionsDialog) Input().showOptionsDialog();
    });
    opt->separatorBefore = separator;
    add("ウィンドウ⇔全画面(&Z)", [] {
        if (MainWindow* form = ActiveMainForm()) form->ToggleDisplay();
        else platform::SetFullscreen(!platform::IsFullscreen());
    });
    add("キーボード説明(&K)......", [] {
        if (Input().showKeyHelp) Input().showKeyHelp();
    });
    return items;
}

}  // namespace

bool FormContextPopup() {
    if (!Settings().Key.Context || flow::Backlog().open || flow::SaveLoadScreen().open) return false;
    const auto& e = Engine();
    // A replay runs inside the extras, and the extras and the option screen inside the title menu:
    // the innermost screen decides.
    if (e.replayRunning) return true;
    if (e.extrasRunning || e.optionScreenRunning) return false;
    return true;
}

std::vector<platform::MenuEntry> PopupMenuEntries() {
    std::vector<platform::MenuEntry> entries;
    for (const Item& it : PrepareItems()) entries.push_back({it.caption, it.enabled, it.checked, it.separatorBefore});
    return entries;
}

std::vector<MenuItemState> MainMenuItems() {
    const EngineTable& e = Engine();
    std::vector<MenuItemState> out;
    auto add = [&out](const char* name, std::string caption, bool visible = true, bool enabled = true,
                      bool checked = false) { out.push_back({name, std::move(caption), visible, enabled, checked}); };
    auto jump = [&add](const char* name, flow::JumpItem item) {
        const flow::JumpMenuEntry& j = flow::JumpMenu(item);
        add(name, j.caption, true, j.enabled);
    };
    add("MnTitle", "タイトル画面に戻る(&T)", true, !e.titleMenuRunning);
    add("MnKaisouExit", "メニューに戻る(&R)", e.replayRunning);
    add("MnSkip2", ModeCaptions().mnSkip2);
    add("MnSkip", ModeCaptions().mnSkip);
    jump("MnNext", flow::JumpItem::MnNext);
    jump("MnPrev", flow::JumpItem::MnPrev);
    jump("MnQLoad", flow::JumpItem::MnQLoad);
    jump("MnQSave", flow::JumpItem::MnQSave);
    // The display items: the window item checked in a window, the full-screen item in full screen,
    // as the player chose (a focus change switches the display without moving the marks).
    const MainWindow* form = ActiveMainForm();
    const bool windowChecked = form ? form->WindowMenuChecked() : !platform::IsFullscreen();
    add("MnWindow", "", true, true, windowChecked);
    add("MnFull16", "全画面(&0)", true, true, !windowChecked);
    add("MnFull32", "", false);
    add("MnFontNormal", "", false);
    add("MnFont", "", false);
    add("MnOption", "詳細オプション(&G)...");
    add("MnManual", "", false);
    add("MnKeyHelp", "キーボード説明(&K)......");
    add("MnHP", "ベルモラ ホームページ(&P)...");
    add("MnAbout", "");
    add("MnExit", "ゲームの終了(&X)");
    // The debug submenu, shown only in debug mode.
    using debug::DebugItem;
    const bool dbg = e.debugMode;
    add("MnDebug", "デバッグ(&D)", dbg);
    add("MnNowLine", "実行中の行(&D)...", dbg);
    add("MnDebugCopy", "行をコピー(&C)", dbg);
    add("MnGetSp3", "立ちキャラをコピー(&P)", dbg);
    add("MnEditor", "エディタで開く(&E)", dbg);
    add("MnFlag", "フラグ(&F)...", dbg);
    add("MnJump", "指定行番号までスキップ(&J)...", dbg);
    add("MnNextScr", "次のスクリプトまでスキップ(&N)", dbg);
    add("MnOmake", "おまけＡＬＬオン(&O)", dbg, true, debug::Checked(DebugItem::MnExtras));
    add("MnMakeCg", "仮データを自動作成する(&M)", dbg, true, debug::Checked(DebugItem::MnMakeCg));
    add("MnAutoSave", "最後の4つを自動的にセーブ(&S)", dbg, true, debug::Checked(DebugItem::MnAutoSave));
    add("MnDebugRoot", "分岐無視(&R)", dbg, true, debug::Checked(DebugItem::MnDebugRoot));
    add("MnDebugSelect", "選択肢を自動で選択(&L)", dbg, true, debug::Checked(DebugItem::MnDebugSelect));
    add("MnBackOff", "背景オフ(&B)", dbg, true, debug::Checked(DebugItem::MnBackOff));
    return out;
}

void OpenPopupMenu() {
    std::vector<Item> items = PrepareItems();
    std::vector<platform::MenuEntry> entries;
    for (const Item& it : items) entries.push_back({it.caption, it.enabled, it.checked, it.separatorBefore});
    int chosen = platform::PopupMenu(entries);
    if (chosen >= 0) items[size_t(chosen)].action();
}

}  // namespace lumeno
