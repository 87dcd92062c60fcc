/*
 * Converts and measures text in the engine's two encodings. The process-wide g_encoding, set by
 * SetTextEncoding, routes each call. In a UTF-8 game, ToUtf8, ToCp932, Sj, the decoders and the
 * character-length helpers keep UTF-8 and only replace malformed bytes, through CleanUtf8 and
 * Utf8SequenceLength. Otherwise they convert through iconv in Convert, which never fails and puts
 * a replacement for each unit it cannot convert. Sj keeps its converted copies for the rest of the
 * run.
 */
#include "platform/encoding.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

namespace lumeno::platform {
namespace {

// Converts with iconv, replacing what cannot be converted instead of failing.
std::string Convert(const char* to, const char* from, std::string_view in, const char* replacement,
                    size_t badStep) {
    iconv_t cd = iconv_open(to, from);
    // When iconv cannot open this pair of encodings, the input comes back unchanged rather than
    // empty.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    std::string out;
    out.reserve(in.size() * 2 + 4);
    char buf[1024];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof(buf);
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Each pass first keeps whatever iconv wrote into buf, so E2BIG loses nothing: the loop
        // simply runs again with an empty buffer.
        out.append(buf, dst - buf);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip the bad unit and mark it
            out += replacement;
            // The bad unit is badStep bytes, clipped to what remains so src never runs past the
            // input: 1 for a CP932 byte here, the whole character in DecodeCp932Char.
            size_t step = badStep;
            if (step > srcLeft) step = srcLeft;
            src += step;
            srcLeft -= step;
            // Resets the converter's shift state after the skip, so the next unit is read from a
            // clean start.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

// Atomic, so every thread sees the same choice; Shift-JIS until SetTextEncoding says otherwise.
std::atomic<TextEncoding> g_encoding{TextEncoding::ShiftJis};

// The length of a well-formed UTF-8 sequence at text[0], 0 when it is not one.
size_t Utf8SequenceLength(std::string_view text) {
    if (text.empty()) return 0;
    unsigned char c = text[0];
    if (c < 0x80) return 1;
    // 0xC0 and 0xC1 are left out of the two-byte range because they only start overlong forms, and
    // leads above 0xF4 would pass U+10FFFF. Example: a 0xE3 lead gives 3.
    size_t len = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    if (len == 0 || len > text.size()) return 0;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return 0;
    // len is at least 2 here and no longer than the text, so text[1] is within it.
    unsigned char c1 = text[1];
    // overlong three- and four-byte forms, surrogates and code points past U+10FFFF
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))
        return 0;
    return len;
}

// Keeps well-formed UTF-8 and puts `replacement` for each bad byte.
std::string CleanUtf8(std::string_view in, const char* replacement) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        size_t n = Utf8SequenceLength(in.substr(i));
        // A bad byte costs one replacement and a one-byte step, so the next byte is tried as a
        // fresh start: E3 41 gives the replacement, then "A".
        if (n == 0) {
            out += replacement;
            ++i;
        } else {
            out.append(in.data() + i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace

void SetTextEncoding(TextEncoding encoding) { g_encoding = encoding; }
TextEncoding GameTextEncoding() { return g_encoding; }

std::string ToUtf8(std::string_view cp932) {
    return Utf8Game() ? CleanUtf8(cp932, "\xEF\xBF\xBD") : Cp932ToUtf8(cp932);
}

std::string ToCp932(std::string_view utf8) { return Utf8Game() ? CleanUtf8(utf8, "?") : Utf8ToCp932(utf8); }

std::string Cp932ToUtf8(std::string_view cp932) { return Convert("UTF-8", "CP932", cp932, "\xEF\xBF\xBD", 1); }

std::string Utf8ToCp932(std::string_view utf8) {
    // A bad UTF-8 sequence or an unmappable character becomes "?"; skip one whole UTF-8 character.
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        // convert runs of valid text at once
        size_t j = i;
        while (j < utf8.size()) {
            unsigned char c = utf8[j];
            // Only lead bytes and the remaining length decide a run here. Continuation bytes and
            // unmappable characters are left to Convert, which replaces them one byte at a time.
            size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            if (len == 0 || j + len > utf8.size()) break;
            j += len;
        }
        if (j > i) out += Convert("CP932", "UTF-8", utf8.substr(i, j - i), "?", 1);
        if (j < utf8.size()) {
            // A byte that cannot start a character, or a sequence cut off at the end, becomes one
            // "?", and the scan resumes at the next byte.
            out += '?';
            j++;
        }
        i = j;
    }
    return out;
}

const char* Sj(const char* utf8Literal) {
    if (Utf8Game()) return utf8Literal;
    static std::mutex mu;
    // Keyed by the literal's address, not its text. Entries are never erased, so each returned
    // c_str() stays valid.
    static std::map<const char*, std::unique_ptr<std::string>> cache;
    // One lock covers both the lookup and the insert, so the map is never read while another
    // thread inserts.
    std::lock_guard<std::mutex> lock(mu);
    auto it = cache.find(utf8Literal);
    if (it != cache.end()) return it->second->c_str();
    auto s = std::make_unique<std::string>(ToCp932(utf8Literal));
    const char* p = s->c_str();
    cache.emplace(utf8Literal, std::move(s));
    return p;
}

int DecodeCp932Char(std::string_view text, char32_t* codePoint) {
    if (Utf8Game()) return DecodeUtf8Char(text, codePoint);
    if (text.empty()) return 0;
    unsigned char c = text[0];
    int len = 1;
    // A lead byte with no second byte left is decoded alone, so the count never exceeds the text.
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) len = text.size() >= 2 ? 2 : 1;
    // Passing len as badStep makes an undecodable pair use up both bytes and yield one
    // replacement.
    std::string u = Convert("UTF-32LE", "CP932", text.substr(0, len), "\xFD\xFF\x00\x00", len);
    char32_t cp = 0xFFFD;
    // Fewer than four output bytes means nothing was decoded, and cp stays U+FFFD; otherwise the
    // little-endian bytes are assembled.
    if (u.size() >= 4)
        cp = static_cast<unsigned char>(u[0]) | (static_cast<unsigned char>(u[1]) << 8) |
             (static_cast<unsigned char>(u[2]) << 16) | (static_cast<unsigned char>(u[3]) << 24);
    *codePoint = cp;
    return len;
}

int DecodeUtf8Char(std::string_view text, char32_t* codePoint) {
    if (text.empty()) return 0;
    size_t n = Utf8SequenceLength(text);
    if (n == 0) {
        *codePoint = 0xFFFD;
        return 1;
    }
    const unsigned char c = text[0];
    // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
    *codePoint = cp;
    return static_cast<int>(n);
}

bool IsMultiByteLead(unsigned char c) {
    if (Utf8Game()) return c >= 0xC2 && c <= 0xF4;
    return (c >= 0x81 && c <= 0xA0) || (c >= 0xC0 && c <= 0xFC);
}

size_t CharBytes(std::string_view text) {
    if (text.empty()) return 0;
    if (Utf8Game()) {
        size_t n = Utf8SequenceLength(text);
        return n ? n : 1;
    }
    // A CP932 lead that is the text's last byte counts as 1, so the count stays within the text.
    return IsMultiByteLead(static_cast<unsigned char>(text[0])) && text.size() >= 2 ? 2 : 1;
}

size_t CutOnChar(std::string_view text, size_t maxBytes) {
    size_t i = 0;
    while (i < text.size()) {
        size_t n = CharBytes(text.substr(i));
        // Stops before a character that would cross the limit: "a" followed by a two-byte
        // character, with maxBytes 2, gives 1.
        if (i + n > maxBytes) break;
        i += n;
    }
    return i;
}

bool ValidUtf8Text(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = Utf8SequenceLength(text.substr(i));
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace lumeno::platform
