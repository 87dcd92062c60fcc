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
#include "engine/shell/input.h"
#include "engine/shell/main_form.h"
#include "engine/script/script.h"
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

// The items the popup shows now, prepared as the form prepares them each time it opens.
std::vector<Item> PrepareItems() {
    std::vector<Item> items;
    CScript* cs = Engine().script;
    auto add = [&](const char* caption, std::function<void()> fn) {
        Item it;
        it.caption = Caption(caption);
        it.action = std::move(fn);
        items.push_back(std::move(it));
        return &items.back();
    };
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
            int drag = Settings().Window.Drag;
            // The drag items' parent is hidden in the form; their check marks still follow the setting.
            (void)drag;
        } else {
            add("ウィンドウを表示する(&H)", [cs] {
                if (cs) cs->HideWindowRequest = true;
            });
        }
    }
    Item* opt = add("詳細オプション(&G)...", [] {
        if (Input().showOptionsDialog) Input().showOptionsDialog();
    });
    opt->separatorBefore = !items.empty() && items.size() > 1;
    add("ウィンドウ⇔全画面(&Z)", [] {
        if (TMainForm* form = ActiveMainForm()) form->ToggleDisplay();
        else platform::SetFullscreen(!platform::IsFullscreen());
    });
    add("キーボード説明(&K)......", [] {
        if (Input().showKeyHelp) Input().showKeyHelp();
    });
    Item* title = add("タイトル画面に戻る(&T)", MnTitleClick);
    title->separatorBefore = true;
    add("ゲームの終了(&X)", MnExitClick);
    Item* cancel = add("キャンセル(&A)", [] { InputConsumeAll(); });
    cancel->separatorBefore = true;
    return items;
}

}  // namespace

bool FormContextPopup() {
    if (!Settings().Key.Context || flow::Backlog().open || flow::SaveLoadScreen().open) return false;
    const auto& e = Engine();
    if (e.replayRunning || e.titleMenuRunning) return true;
    if (e.extrasRunning || e.optionScreenRunning) return false;
    return true;
}

void OpenPopupMenu() {
    std::vector<Item> items = PrepareItems();
    std::vector<platform::MenuEntry> entries;
    for (const Item& it : items) entries.push_back({it.caption, it.enabled, it.checked, it.separatorBefore});
    int chosen = platform::PopupMenu(entries);
    if (chosen >= 0) items[size_t(chosen)].action();
}

}  // namespace lumeno
