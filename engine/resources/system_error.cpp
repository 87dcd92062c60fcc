/*
 * Composes the back end's error box text and sends it either to a sink function or to a platform
 * message box, recording the last error number either way. The sink sits in a function-local
 * static, so it exists on first use and stays until replaced by SetSystemErrorSink.
 */
#include "engine/resources/system_error.h"

#include <cstdio>
#include <cstring>

#include "platform/dialog.h"
#include "platform/encoding.h"

namespace lumeno {
namespace {
int g_last = 0;
SystemErrorSink& Sink() {
    static SystemErrorSink sink;
    return sink;
}
}  // namespace

std::string FormatSystemError(const char* tag, int number, const char* message, const char* detail) {
    const char* t = tag ? tag : "";
    // Only the part after the last backslash of the tag is shown, e.g. "cg\\layer.cpp" becomes
    // "layer.cpp".
    if (const char* slash = std::strrchr(t, '\\')) t = slash + 1;
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s (%d)\n%s %s", t, number, message ? message : "", detail ? detail : "");
    std::string text = buf;
    // a UTF-8 game's text cut at the box's length ends on a whole character
    if (platform::Utf8Game() && text.size() == sizeof buf - 1) {
        size_t k = text.size();
        while (k > 0 && text.size() - k < 4 && (uint8_t(text[k - 1]) & 0xC0) == 0x80) --k;
        // If CharBytes on the tail that starts at that lead byte returns 1, the lead byte and its
        // continuation bytes are dropped.
        if (k > 0 && uint8_t(text[k - 1]) >= 0xC0 && platform::CharBytes(std::string_view(text).substr(k - 1)) == 1)
            text.resize(k - 1);
    }
    return text;
}

bool SystemError(const char* tag, int number, const char* message, const char* detail) {
    g_last = number;
    std::string text = FormatSystemError(tag, number, message, detail);
    // A set sink takes the place of the box; both paths return false.
    if (Sink()) {
        Sink()(number, text);
        return false;
    }
    platform::MessageBox(text, "System Error", platform::MsgButtons::Ok, platform::MsgIcon::None);
    return false;
}

int LastSystemErrorNumber() { return g_last; }
void ResetLastSystemError() { g_last = 0; }
void SetSystemErrorSink(SystemErrorSink sink) { Sink() = std::move(sink); }

}  // namespace lumeno
