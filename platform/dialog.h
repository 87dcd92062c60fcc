#pragma once
// Message boxes. Caption and text are CP932. In a window they are drawn over the scene (modal, with
// the default button focused); headless they are answered from the queued "answer" input lines, else
// with the default button, and every box is written to the report log.
#include <string>
#include <utility>
#include <vector>

namespace lumeno::platform {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgIcon { None, Error, Warning, Information, Question };
enum class MsgResult { Ok, Cancel, Yes, No, Retry };

MsgResult MessageBox(const std::string& text, const std::string& caption,
                     MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                     int defaultButton = 0);

// A report shown before the game's window exists (the window system's own box), for a run that
// stops there. It is written to the report log (and with --verbose to stderr) in every mode; the
// box is shown only in a windowed run without --verbose, whose player would otherwise see nothing.
// The window system's box may lack Japanese glyphs, so it shows `plainText` (ASCII) instead.
void ReportBeforeWindow(const std::string& text, const std::string& caption, const std::string& plainText);

// Headless answers for a box or dialog that offers a choice: the next queued answer ("yes", "no",
// "ok", "cancel", "retry", or any text for text dialogs) once its frame has come, or "" when none is.
// A box with only OK takes no answer.
std::string TakeQueuedAnswer();

// Control values for a dialog from the headless "FRAME set CONTROL VALUE" lines. A dialog takes them
// once when it is shown, before it takes its answer: the set lines queued ahead of the next answer
// whose frames have come, in file order. It then asks for its controls by name. Values are CP932
// (the input file is UTF-8). Window runs have none.
class ControlValues {
public:
    static ControlValues TakeQueued();

    // The next value queued for `control`, taken; false when there is none.
    bool Take(const std::string& control, std::string* value);
    // Every value not yet taken, in file order (for controls whose order matters), taken.
    std::vector<std::pair<std::string, std::string>> TakeAll();
    bool empty() const { return values_.empty(); }
    // Reports each value no control took (a misspelt control name, a value the control does not
    // take) under the dialog's caption, so that a scripted run never passes over a line in silence.
    void ReportUnused(const std::string& caption);

    std::vector<std::pair<std::string, std::string>> values_;
};

}  // namespace lumeno::platform
