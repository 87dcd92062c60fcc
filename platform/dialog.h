#pragma once
// Message boxes. Caption and text are CP932. In a window they are drawn over the scene (modal, with
// the default button focused); headless they are answered from the queued "answer" input lines, else
// with the default button, and every box is written to the report log.
#include <string>

namespace lumeno::platform {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgIcon { None, Error, Warning, Information, Question };
enum class MsgResult { Ok, Cancel, Yes, No, Retry };

MsgResult MessageBox(const std::string& text, const std::string& caption,
                     MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                     int defaultButton = 0);

// Headless answers for a box or dialog that offers a choice: the next queued answer ("yes", "no",
// "ok", "cancel", "retry", or any text for text dialogs) once its frame has come, or "" when none is.
// A box with only OK takes no answer.
std::string TakeQueuedAnswer();

}  // namespace lumeno::platform
