/*
 * Reads the voice groups, guide voices, title calls and default loop points from the game
 * configuration into the single `Tables()` instance, which is reset first so a second load leaves
 * nothing behind. The small helpers split configuration values: `Fields` on "|", `Words` on
 * whitespace, and `Trim` on both ends. `LoadSoundTables` also sets `Settings().charaCount`, so it
 * must run before the settings are read. `VoiceGroupOf` later matches file names against the
 * stored three-letter prefixes, ignoring case.
 */
#include "engine/sound/sound_tables.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "engine/common/gameconfig.h"
#include "engine/common/settings.h"
#include "platform/encoding.h"

namespace lumeno::sound {

namespace {

constexpr int kMaxGroups = 20;
constexpr int kMaxPrefixes = 30;
constexpr int kLoopEntries = 20;

std::string Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

// Runs of whitespace separate words and empty words are dropped, e.g. "  a  b " gives {"a", "b"}.
std::vector<std::string> Words(std::string_view s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        size_t j = i;
        while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Always returns at least one field, each trimmed: "" gives {""}, and "x | y z |" gives {"x", "y
// z", ""}. This is why `f[0]` can be read without a size check.
std::vector<std::string> Fields(std::string_view s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t bar = s.find('|', start);
        out.push_back(Trim(s.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start)));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return out;
}

// A prefix matches only if it is exactly three bytes long and the file name has at least three
// bytes. A shorter prefix word, cut by `substr(0, 3)`, therefore never matches.
bool EqualNoCase3(const char* a, const std::string& prefix) {
    if (prefix.size() != 3) return false;
    for (int k = 0; k < 3; ++k) {
        if (!a[k]) return false;
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(prefix[k])))
            return false;
    }
    return true;
}

}  // namespace

SoundTables& Tables() {
    static SoundTables t;
    return t;
}

// Example: " 0x1F " gives 31. "0x" alone falls to decimal and fails on the 'x'. Signs, inner
// spaces and values above 0x7FFFFFFF fail, and `*out` is written only on success.
bool ParsePosition(const std::string& text, int* out) {
    std::string s = Trim(text);
    if (s.empty()) return false;
    int base = 10;
    size_t i = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        i = 2;
    }
    long long v = 0;
    for (; i < s.size(); ++i) {
        int d;
        char c = s[i];
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * base + d;
        if (v > 0x7FFFFFFF) return false;
    }
    *out = static_cast<int>(v);
    return true;
}

void LoadSoundTables() {
    SoundTables& t = Tables();
    t = SoundTables();
    const GameConfig& cfg = GameCfg();
    // VoiceGroupN = display name | PRE PRE ... | sample1 sample2   (N from 0, ends at the first gap)
    for (int g = 0; g < kMaxGroups; ++g) {
        // Group keys must be consecutive: the first missing number ends the list, and there are at
        // most 20 groups.
        std::string key = "VoiceGroup" + std::to_string(g);
        if (!cfg.Has(key)) break;
        std::vector<std::string> f = Fields(cfg.GetString(key));
        VoiceGroup group;
        group.name = platform::ToCp932(f[0]);
        if (f.size() > 1) {
            for (auto& p : Words(f[1]))
                if (group.prefixes.size() < kMaxPrefixes) group.prefixes.push_back(p.substr(0, 3));
        }
        if (f.size() > 2) {
            std::vector<std::string> s = Words(f[2]);
            for (size_t k = 0; k < s.size() && k < 2; ++k) group.samples[k] = s[k];
        }
        t.groups.push_back(std::move(group));
    }
    // GuideVoiceN = name name ... ("-" for a button without a voice)
    for (int g = 0;; ++g) {
        std::string key = "GuideVoice" + std::to_string(g);
        if (!cfg.Has(key)) break;
        std::vector<std::string> names = Words(cfg.GetString(key));
        for (auto& n : names)
            if (n == "-") n.clear();
        t.guideVoices.push_back(std::move(names));
    }
    // TitleCalls = path path ...
    t.titleCalls = Words(cfg.GetString("TitleCalls"));
    // LoopPointN = name position   (N 1..20)
    for (int n = 1; n <= kLoopEntries; ++n) {
        std::vector<std::string> w = Words(cfg.GetString("LoopPoint" + std::to_string(n)));
        int pos = 0;
        // A loop point needs exactly two words and a name under 64 bytes, which fits the 64-byte
        // `LoopEntry::name` with its terminator. Unlike the groups, a missing or malformed entry
        // is skipped without ending the scan.
        if (w.size() == 2 && w[0].size() < 64 && ParsePosition(w[1], &pos)) t.loopPoints.push_back({n, w[0], pos});
    }
    Settings().charaCount = static_cast<int>(t.groups.size());
}

int VoiceGroupOf(const char* fileName) {
    const auto& groups = Tables().groups;
    for (size_t g = 0; g < groups.size(); ++g) {
        // A group with no name or no prefixes claims every file name that earlier groups did not
        // match.
        if (groups[g].name.empty() || groups[g].prefixes.empty()) return static_cast<int>(g);
        for (auto& p : groups[g].prefixes)
            if (EqualNoCase3(fileName, p)) return static_cast<int>(g);
    }
    // No catch-all group: the last group with prefixes does not claim strangers.
    return -1;
}

}  // namespace lumeno::sound
