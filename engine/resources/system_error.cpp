#include "engine/resources/system_error.h"

#include <cstdio>
#include <cstring>

#include "platform/dialog.h"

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
    if (const char* slash = std::strrchr(t, '\\')) t = slash + 1;
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s (%d)\n%s %s", t, number, message ? message : "", detail ? detail : "");
    return buf;
}

bool SystemError(const char* tag, int number, const char* message, const char* detail) {
    g_last = number;
    std::string text = FormatSystemError(tag, number, message, detail);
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
