#pragma once
// Per-game configuration: the read-only "game.cfg" in the game folder, lines of key=value. It holds
// the values that bind a game's data to its engine build (scrambling keys), so that a game packed
// with other keys can still be played; every value has a built-in default.
//
// Format: one "key = value" per line; blank lines and lines starting with ";" or "#" are ignored;
// keys are case-insensitive and the first line of a key wins. Byte values are written either as hex
// digits (spaces allowed: "4C 75 6D") or as quoted text ("\"Lumeno7\"").
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumeno {

class GameConfig {
public:
    // Reads the file (a missing file leaves the configuration empty). False when it does not exist.
    bool Load(const std::string& path);
    void LoadFromText(std::string_view text);
    void Clear() {
        values_.clear();
        lines_.clear();
    }

    bool Has(std::string_view key) const;
    std::string GetString(std::string_view key, std::string_view fallback = {}) const;
    // The value parsed as bytes; the fallback when missing or malformed, or when the length is outside
    // [minLen, maxLen].
    std::vector<uint8_t> GetBytes(std::string_view key, std::span<const uint8_t> fallback, size_t minLen = 1,
                                  size_t maxLen = 256) const;
    int GetInt(std::string_view key, int fallback) const;

    // Every key line in file order, later lines of a key included, with its line number (from 1):
    // the content tables report their bad rows by line.
    struct Line {
        std::string key;  // lower case
        std::string value;
        int number = 0;
    };
    const std::vector<Line>& Lines() const { return lines_; }

private:
    std::map<std::string, std::string> values_;  // lower-case key -> value
    std::vector<Line> lines_;
};

// The game's configuration, loaded once at start-up (after changing into the game folder).
GameConfig& GameCfg();
constexpr const char* kGameConfigFile = "game.cfg";

// Parses byte text as GameConfig does; false when malformed.
bool ParseBytes(std::string_view text, std::vector<uint8_t>* out);

// The archive-table and script scrambling key: "ArchiveKey" of game.cfg, or the built-in key.
constexpr uint8_t kDefaultArchiveKey[7] = {'L', 'u', 'M', 'e', 'N', 'o', '7'};
std::vector<uint8_t> ArchiveKey();

// The game's name at the head of the window caption: "Title" of game.cfg (UTF-8), or the built-in name
// when the key is missing or empty.
constexpr const char* kDefaultGameTitle = "ソラネコ☆パレード！";
std::string GameTitle();

// "Encoding" of game.cfg: "UTF-8" (or "UTF8", any case) makes every text of the game UTF-8; anything
// else, or no line, keeps Shift-JIS.
bool GameUsesUtf8();

// The game's own font files, relative to the game folder: "Font" first, then each of "FontFallback"
// (separated by "|" or ","); "FontBold" is the bold face of "Font".
std::vector<std::string> GameFontFiles();
std::string GameBoldFontFile();

// XOR-scrambles (or unscrambles: the operation is its own inverse) n bytes with a repeating key,
// byte k with key[(start + k) % key.size()].
void XorScramble(uint8_t* data, size_t n, std::span<const uint8_t> key, size_t start = 0);

// Script files: the first byte "X" marks a scrambled script whose bytes 1.. are XORed with the key;
// unscrambling replaces the marker by "N". Both return false when the input is not of the expected kind.
bool ScrambleScript(std::vector<uint8_t>* text, std::span<const uint8_t> key);
bool UnscrambleScript(std::vector<uint8_t>* text, std::span<const uint8_t> key);

}  // namespace lumeno
