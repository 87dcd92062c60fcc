/*
 * Reads game.cfg into a GameConfig, whose values_ map answers lookups by lower-cased key while
 * lines_ keeps every key line with its line number. Load reads the file and hands the text to
 * LoadFromText. Both start with Clear, so a missing file leaves the configuration empty. The free
 * functions read GameCfg(), the process-wide instance, and fall back to built-in defaults when a
 * key is missing or bad. XorScramble and the script functions apply a repeating key byte by byte,
 * and the same call undoes them.
 */
#include "engine/common/gameconfig.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/files.h"

namespace lumeno {

namespace {

// Folds byte by byte through std::tolower, so keys stored by LoadFromText and keys asked for by
// the getters meet in one case.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Dropping '\r' here lets files with CRLF line ends parse like LF files.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool GameConfig::Load(const std::string& path) {
    Clear();
    // The path goes through platform::MapPath before opening, as settings files do.
    std::string mapped = platform::MapPath(path);
    FILE* f = std::fopen(mapped.c_str(), "rb");
    // Clear has already run, so a missing file leaves every getter on its fallback.
    if (!f) return false;
    std::string text;
    char buf[4096];
    size_t n;
    // A configuration file is a few lines; anything beyond 1 MB is not one.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20)) text.append(buf, n);
    std::fclose(f);
    LoadFromText(text);
    return true;
}

void GameConfig::LoadFromText(std::string_view text) {
    Clear();
    size_t i = 0;
    // Every physical line counts, blank and comment lines included, so a reported number matches
    // the line an editor shows.
    int number = 0;
    while (i < text.size()) {
        ++number;
        size_t j = text.find('\n', i);
        if (j == std::string_view::npos) j = text.size();
        std::string_view line = Trim(text.substr(i, j - i));
        i = j + 1;
        // A comment mark counts only at the start of the trimmed line; "a = 1 ; note" keeps "1 ;
        // note" as its value.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        size_t eq = line.find('=');
        // A line without '=' is dropped without a report.
        if (eq == std::string_view::npos) continue;
        std::string key = Lower(Trim(line.substr(0, eq)));
        // A line like "= 5" has no key and is skipped.
        if (key.empty()) continue;
        std::string value(Trim(line.substr(eq + 1)));
        values_.emplace(key, value);  // first line of a key wins
        lines_.push_back({std::move(key), std::move(value), number});
    }
}

bool GameConfig::Has(std::string_view key) const { return values_.count(Lower(key)) != 0; }

// A key that is present but empty gives the empty string, not the fallback; GameTitle tests for
// empty itself.
std::string GameConfig::GetString(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(Lower(key));
    return it == values_.end() ? std::string(fallback) : it->second;
}

std::vector<uint8_t> GameConfig::GetBytes(std::string_view key, std::span<const uint8_t> fallback, size_t minLen,
                                          size_t maxLen) const {
    std::vector<uint8_t> out;
    auto it = values_.find(Lower(key));
    // For example, ArchiveKey = "" parses to zero bytes, which is below minLen 1, so the built-in
    // key is returned.
    if (it == values_.end() || !ParseBytes(it->second, &out) || out.size() < minLen || out.size() > maxLen)
        return std::vector<uint8_t>(fallback.begin(), fallback.end());
    return out;
}

int GameConfig::GetInt(std::string_view key, int fallback) const {
    auto it = values_.find(Lower(key));
    // An empty value gives the fallback rather than a parse of nothing.
    if (it == values_.end() || it->second.empty()) return fallback;
    char* end = nullptr;
    errno = 0;
    // Base 0 lets strtol read the prefix: "0x10" gives 16 and "010" gives 8.
    long v = std::strtol(it->second.c_str(), &end, 0);
    // Trailing text ("12px") or a value beyond 32 bits gives the fallback instead of a partial
    // number.
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return fallback;
    return static_cast<int>(v);
}

bool ParseBytes(std::string_view text, std::vector<uint8_t>* out) {
    out->clear();
    text = Trim(text);
    // Quoted text is taken byte for byte with no escapes. The quote pair alone ("") yields an
    // empty vector and true.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
        out->assign(text.begin(), text.end());
        return true;
    }
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == ',') {
            // A separator after a single digit means a byte written with one digit, as in "4 C",
            // which is refused.
            if (high >= 0) return false;  // a lone digit
            continue;
        }
        int d = HexDigit(c);
        if (d < 0) return false;
        if (high < 0) {
            high = d;
        } else {
            out->push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    // A dangling digit ("4C7") or text of separators only gives false.
    return high < 0 && !out->empty();
}

GameConfig& GameCfg() {
    static GameConfig cfg;
    return cfg;
}

// The key must be 1 to 256 bytes after parsing; any other length falls back to the built-in key.
std::vector<uint8_t> ArchiveKey() { return GameCfg().GetBytes("ArchiveKey", kDefaultArchiveKey, 1, 256); }

std::string GameTitle() {
    std::string title = GameCfg().GetString("Title");
    return title.empty() ? kDefaultGameTitle : title;
}

bool GameUsesUtf8() {
    std::string v = GameCfg().GetString("Encoding");
    std::string lower;
    // Only ASCII letters are folded; the loader has already trimmed spaces, so "UTF-8 " still
    // matches.
    for (char c : v) lower += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    return lower == "utf-8" || lower == "utf8";
}

// For example, Font = a.ttf and FontFallback = "b.ttf| c.ttf,,d.ttf" give a.ttf, b.ttf, c.ttf,
// d.ttf; empty pieces are dropped.
std::vector<std::string> GameFontFiles() {
    std::vector<std::string> files;
    auto add = [&](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        if (!s.empty()) files.emplace_back(s);
    };
    add(GameCfg().GetString("Font"));
    const std::string more = GameCfg().GetString("FontFallback");
    size_t start = 0;
    for (size_t i = 0; i <= more.size(); ++i)
        if (i == more.size() || more[i] == '|' || more[i] == ',') {
            add(std::string_view(more).substr(start, i - start));
            start = i + 1;
        }
    return files;
}

std::string GameBoldFontFile() { return GameCfg().GetString("FontBold"); }

void XorScramble(uint8_t* data, size_t n, std::span<const uint8_t> key, size_t start) {
    // A null buffer or an empty key leaves the data unchanged, which also avoids the modulo by
    // zero below.
    if (!data || key.empty()) return;
    // The key position continues from start: with a 7-byte key and start 9, the first byte uses
    // key[2].
    size_t k = start % key.size();
    for (size_t i = 0; i < n; ++i) {
        data[i] ^= key[k];
        if (++k == key.size()) k = 0;
    }
}

bool ScrambleScript(std::vector<uint8_t>* text, std::span<const uint8_t> key) {
    // Text already marked 'X' is refused, so scrambling twice cannot happen.
    if (!text || text->empty() || (*text)[0] == 'X' || key.empty()) return false;
    (*text)[0] = 'X';
    // Byte 0 holds the marker and is not XORed, so a round trip ends with 'N' in front whatever it
    // held before.
    XorScramble(text->data() + 1, text->size() - 1, key);
    return true;
}

bool UnscrambleScript(std::vector<uint8_t>* text, std::span<const uint8_t> key) {
    // Only text marked 'X' is unscrambled; other text is left untouched and gives false.
    if (!text || text->empty() || (*text)[0] != 'X' || key.empty()) return false;
    (*text)[0] = 'N';
    XorScramble(text->data() + 1, text->size() - 1, key);
    return true;
}

}  // namespace lumeno
