// Control values of headless dialogs, from the "set" lines of the input file.
#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/headless/input_script.h"
#include "platform/host.h"

namespace lumeno::platform {

// Takes the set lines whose frames have come by the current frame and converts each value from the
// UTF-8 input to CP932.
ControlValues ControlValues::TakeQueued() {
    ControlValues v;
    for (auto& [control, text] : TakeScriptedValues(FrameNumber())) v.values_.emplace_back(control, ToCp932(text));
    return v;
}

// Removes only the first match, so duplicate lines for one control are handed out one per call, in
// file order.
bool ControlValues::Take(const std::string& control, std::string* value) {
    for (auto it = values_.begin(); it != values_.end(); ++it) {
        if (it->first != control) continue;
        if (value) *value = it->second;
        values_.erase(it);
        return true;
    }
    return false;
}

std::vector<std::pair<std::string, std::string>> ControlValues::TakeAll() {
    std::vector<std::pair<std::string, std::string>> all;
    all.swap(values_);
    return all;
}

// Clears after logging, so a second call reports nothing.
void ControlValues::ReportUnused(const std::string& caption) {
    for (auto& [control, text] : values_) LogReport(caption, "set " + control + " " + text + ": not taken");
    values_.clear();
}

}  // namespace lumeno::platform
