/*
 * Formats sound-layer failures into error text and sends each one to a registered sink, or to a
 * message box when no sink is set. Every report first passes through Show, which also keeps a copy
 * for LastError. SoundErrorName and MultimediaErrorName turn a numeric code into the name shown in
 * that text. Both report functions return false so callers can return the result directly.
 */
#include "engine/audio/errors.h"

#include <cstdio>

#include "platform/dialog.h"
#include "platform/encoding.h"

namespace lumeno::audio {
namespace {

// Overwritten by every Show and cleared to its defaults by ResetLastError. LastError hands out a
// reference to it, so a caller that holds that reference sees later errors replace the record.
LastAudioError g_last;
// Empty by default, so errors go to a message box until SetAudioErrorSink installs a function.
AudioErrorSink g_sink;

// snprintf cuts the text to 511 characters. The record is stored before it is sent, so a sink that
// calls LastError reads this same error. Show returns false whether the sink or the box was used.
bool Show(const char* caption, const char* tag, int number, const std::string& name, uint32_t code) {
    char text[512];
    std::snprintf(text, sizeof text, "%s (%d)\n%s : 0x%08X", tag, number, name.c_str(), code);
    g_last = {number, code, caption, text};
    if (g_sink) g_sink(g_last);
    else platform::MessageBox(text, caption, platform::MsgButtons::Ok, platform::MsgIcon::Error);
    return false;
}

}  // namespace

// Linear search over the table. A code that is not listed gets the fallback name from
// platform::Sj.
std::string SoundErrorName(uint32_t code) {
    struct Named {
        uint32_t code;
        const char* name;
    };
    static const Named names[] = {
        {DSERR_UNSUPPORTED, "DSERR_UNSUPPORTED"},       {DSERR_NOINTERFACE, "DSERR_NOINTERFACE"},
        {DSERR_GENERIC, "DSERR_GENERIC"},               {DSERR_NOAGGREGATION, "DSERR_NOAGGREGATION"},
        {DSERR_ACCESSDENIED, "DSERR_ACCESSDENIED"},     {DSERR_OUTOFMEMORY, "DSERR_OUTOFMEMORY"},
        {DSERR_INVALIDPARAM, "DSERR_INVALIDPARAM"},     {DSERR_ALLOCATED, "DSERR_ALLOCATED"},
        {DSERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL"}, {DSERR_INVALIDCALL, "DSERR_INVALIDCALL"},
        {DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED"}, {DSERR_BADFORMAT, "DSERR_BADFORMAT"},
        {DSERR_NODRIVER, "DSERR_NODRIVER"},             {DSERR_ALREADYINITIALIZED, "DSERR_ALREADYINITIALIZED"},
        {DSERR_BUFFERLOST, "DSERR_BUFFERLOST"},         {DSERR_OTHERAPPHASPRIO, "DSERR_OTHERAPPHASPRIO"},
        {DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED"},
    };
    for (const auto& n : names)
        if (n.code == code) return n.name;
    return platform::Sj("未定義のエラー");
}

// The MMIO names are indexed by code - 256, so MMIOERR_CANNOTOPEN (259) picks mmio[3]. ACM codes
// 512 to 515 index acm the same way. Codes between the two ranges or past either range (for
// example 273 or 516) get the fallback name.
std::string MultimediaErrorName(uint32_t code) {
    static const char* const mmio[] = {
        "MMIOERR_BASE",          "MMIOERR_FILENOTFOUND", "MMIOERR_OUTOFMEMORY",     "MMIOERR_CANNOTOPEN",
        "MMIOERR_CANNOTCLOSE",   "MMIOERR_CANNOTREAD",   "MMIOERR_CANNOTWRITE",     "MMIOERR_CANNOTSEEK",
        "MMIOERR_CANNOTEXPAND",  "MMIOERR_CHUNKNOTFOUND", "MMIOERR_UNBUFFERED",     "MMIOERR_PATHNOTFOUND",
        "MMIOERR_ACCESSDENIED",  "MMIOERR_SHARINGVIOLATION", "MMIOERR_NETWORKERROR", "MMIOERR_TOOMANYOPENFILES",
        "MMIOERR_INVALIDFILE",
    };
    static const char* const acm[] = {"ACMERR_NOTPOSSIBLE", "ACMERR_BUSY", "ACMERR_UNPREPARED", "ACMERR_CANCELED"};
    if (code >= 256 && code <= 272) return mmio[code - 256];
    if (code >= 512 && code <= 515) return acm[code - 512];
    // There is no system text for the remaining codes here.
    return platform::Sj("未定義のエラー");
}

bool SoundError(int number, uint32_t code) {
    return Show("DirectSound Error", "DSOUND", number, SoundErrorName(code), code);
}

bool MultimediaError(int number, uint32_t code) {
    return Show("MMSystem Error", "MMSystem", number, MultimediaErrorName(code), code);
}

const LastAudioError& LastError() { return g_last; }
void ResetLastError() { g_last = {}; }
// Passing an empty function sends later errors to the message box again.
void SetAudioErrorSink(AudioErrorSink sink) { g_sink = std::move(sink); }

}  // namespace lumeno::audio
