#pragma once
// The back end's error box: "System Error", OK only, text "%s (%d)\n%s %s" (tag after its last
// backslash, number, message, detail), cut to 255 bytes. Message and detail are CP932.
#include <functional>
#include <string>

namespace lumeno {

// Always returns false so that callers can write `return SystemError(...)`.
bool SystemError(const char* tag, int number, const char* message, const char* detail);

// The composed box text (what SystemError shows).
std::string FormatSystemError(const char* tag, int number, const char* message, const char* detail);

// Number of the last error shown (0 = none yet); tools and tests read it.
int LastSystemErrorNumber();
void ResetLastSystemError();

// When set, errors go to the sink instead of a message box (tools without a window, tests).
using SystemErrorSink = std::function<void(int number, const std::string& text)>;
void SetSystemErrorSink(SystemErrorSink sink);

}  // namespace lumeno
