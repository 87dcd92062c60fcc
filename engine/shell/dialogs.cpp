#include "engine/shell/dialogs.h"

#include <cstdlib>

#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/host.h"
#include "platform/ui_widgets.h"

namespace lumeno {

std::string ChooseDriveDialog(const std::vector<std::string>& drives) {
    using platform::Sj;
    std::string chosen;
    if (platform::UiListAvailable()) {
        int index = platform::ChooseFromList(Sj("ドライブの選択"), Sj("ゲームディスクの場所を指定して下さい"), drives, false);
        if (index >= 0) chosen = drives[index];
    } else {
        std::string a = platform::TakeQueuedAnswer();
        if (!a.empty() && a.find_first_not_of("0123456789") == std::string::npos) {
            size_t n = std::strtoul(a.c_str(), nullptr, 10);
            if (n >= 1 && n <= drives.size()) chosen = drives[n - 1];
        } else if (!a.empty()) {
            chosen = a;
        } else if (!drives.empty()) {
            chosen = drives[0];  // the first drive is preselected
        }
    }
    if (!chosen.empty() && chosen.back() != '/') chosen += '/';
    // logged as a dialog: caption, prompt, then the drive taken ("" when there was none)
    std::string prompt = Sj("ゲームディスクの場所を指定して下さい");
    platform::LogReport(Sj("ドライブの選択"), prompt + "\t" + platform::ToCp932(chosen));
    return chosen;
}

}  // namespace lumeno
