#pragma once
// The options dialog's controls, one row each: the form name that the headless "set" lines use, the
// page, the kind, the settings key the control shows, how a change acts and how the control is
// drawn. Showing the dialog, OK, the set lines and the drawing all walk this one table; the few
// controls that show no single key (voice groups, key and wheel definitions, the controller page's
// action names, the device and mode lists) keep a short special case in the dialog beside the walk.
#include <string>
#include <vector>

#include "engine/common/settings.h"
#include "engine/shell/options_dialog.h"

namespace lumeno::options {

enum class Kind : unsigned char { Check, Track, Radio, Combo, Edit, Button, Note };

// How a control's value and its key's value convert.
enum class Conv : unsigned char {
    Same,
    Times16,        // the message speed: key = 16 x position
    Negated,        // the effect speed: key = -position
    ZeroOrOne,      // 0 stays 0, anything else is 1, both ways
    OneOrZero,      // shown as 1 only when the key is 1; stored as it is
    AtLeastZero,    // stored as 0 when below 0
    ZeroOnShow,     // shown as 0 whatever the key holds; stored as it is
    ClearedOnShow,  // showing clears the key and the control; stored as it is
};

enum Flag : unsigned {
    kClamp = 1,                // showing clamps the key's value into the control's range
    kSetNeedsEnabled = 2,      // a set line is refused while the control is disabled
    kShowOffWhenHidden = 4,    // showing gives off / 0 while the control is hidden
    kSetOffWhenHidden = 8,     // a set line gives off while the control is hidden
    kNoSet = 16,               // the player cannot change it (the form keeps it disabled)
    kSpaceBefore = 32,         // a little room above it
    kSameLine = 64,            // drawn on the line of the control before it, at `at`
};

using Handler = void (*)(OptionsDialog&);
using Test = bool (*)(const OptionsDialog&);
using Items = std::vector<std::string> (*)(const OptionsDialog&);  // UTF-8
using Label = std::string (*)(int position);                        // CP932
using Say = std::string (*)(const OptionsDialog&);                  // UTF-8

struct Control {
    const char* name = "";  // "" for a note, which is drawn only
    int page = 0;
    Kind kind = Kind::Check;
    const char* section = nullptr;  // the settings key ("Message", "Readed"); null: none
    const char* key = nullptr;
    Conv conv = Conv::Same;
    bool OptionsDialog::*flag = nullptr;         // a check box
    int OptionsDialog::*value = nullptr;         // a track bar, a radio group, a combo box
    int (OptionsDialog::*values)[10] = nullptr;  // or one of a row of combo boxes, at `index`
    std::string OptionsDialog::*text = nullptr;  // an edit
    int index = 0;                               // a radio button's value; the element of `values`
    int lo = 0, hi = -1;                         // the control's own range (hi < lo: from the key's range)
    Handler change = nullptr;                    // what a change does (a button: its click)
    bool (*set)(OptionsDialog&, const std::string&) = nullptr;  // a set line of its own rule
    unsigned flags = 0;
    // Drawing. A control without a caption is never drawn (the form keeps it hidden); "" draws the
    // control without a text of its own.
    const char* caption = nullptr;  // check, radio and button text; the label before a bar or list
    int at = 0;                     // the column after the label (0: right after it)
    const char* group = nullptr;    // the framed group it sits in
    int indent = 0;
    const char* after = nullptr;  // a bar's text after it; null: its `label`, else its number
    Label label = nullptr;
    int width = 300;
    Items items = nullptr;  // a combo box's items
    Say say = nullptr;      // a note's text when it changes
    Test enabled = nullptr, visible = nullptr;
    const char* hint = nullptr;

    // The control's range: its own, else its key's converted.
    void Range(SettingsStore& s, int* lo, int* hi) const;
    // The value a control shows for a key's value, and the key's value a control stores.
    int Shown(int keyValue) const;
    int Stored(int position) const;
    // Where the control keeps its value (null for a check, an edit, a button or a note).
    int* Value(OptionsDialog& o) const;
};

// Every control, page by page in drawing order (hidden ones among them).
const std::vector<Control>& Controls();

}  // namespace lumeno::options
