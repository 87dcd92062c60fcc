/*
 * Keeps the recently played game folders in a text file in the user config folder, one
 * "seconds<TAB>/folder" line each, newest first, each folder once and at most kRecentGamesKept of
 * them. RememberGame loads the list, moves the given folder to the front with the given time and
 * rewrites the whole file. Parsing skips damaged lines instead of failing. ViewOf turns one entry
 * into what a picker shows: whether the folder still holds a game, the date, a title and the
 * newest save picture.
 */
#include "engine/shell/recent_games.h"

#include <algorithm>
#include <cstdio>

#include "engine/common/ascii.h"
#include "engine/common/gameconfig.h"
#include "platform/file.h"
#include "platform/user_folders.h"

namespace lumeno::shell {
namespace {

// A recent-games file larger than this is not ours to read whole.
constexpr int64_t kLargestFile = 1 << 20;

bool Same(const std::string& a, const char* b) { return AsciiCaseCompare(a.c_str(), b) == 0; }

// Trailing slashes are dropped first, so "/games/foo/" gives "foo"; a lone "/" is kept as it is.
std::string LastName(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    size_t slash = f.find_last_of('/');
    return slash == std::string::npos ? f : f.substr(slash + 1);
}

bool ReadWhole(const std::string& path, std::string* out) {
    platform::File f;
    if (!f.Open(path, platform::FileMode::Read)) return false;
    int64_t size = f.Size();
    // A negative size or one over kLargestFile reads as a failure, as does a short read below.
    if (size < 0 || size > kLargestFile) return false;
    out->resize(size_t(size));
    return f.Read(out->data(), out->size()) == out->size();
}

}  // namespace

std::vector<RecentGame> ParseRecentGames(std::string_view text) {
    std::vector<RecentGame> games;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t tab = line.find('\t');
        // A line needs at least one digit before the tab and an absolute folder after it; anything
        // else is skipped.
        if (tab == std::string_view::npos || tab == 0 || tab + 1 >= line.size() || line[tab + 1] != '/') continue;
        int64_t seconds = 0;
        bool digits = true;
        for (char c : line.substr(0, tab)) {
            // The limit is checked before multiplying, so an over-long number rejects the line
            // instead of overflowing int64.
            if (c < '0' || c > '9' || seconds > (INT64_MAX - 9) / 10) {
                digits = false;
                break;
            }
            seconds = seconds * 10 + (c - '0');
        }
        std::string folder(line.substr(tab + 1));
        // A line cut short or a stray byte in the number costs that line only; the first of two
        // lines for one folder is the newer one.
        if (!digits || folder.find('\0') != std::string::npos) continue;
        if (std::any_of(games.begin(), games.end(), [&](const RecentGame& g) { return g.folder == folder; })) continue;
        games.push_back({folder, seconds});
        // Lines past the kept count are never read, so a list that has grown too large is cut on
        // load.
        if (games.size() == kRecentGamesKept) break;
    }
    return games;
}

std::string FormatRecentGames(const std::vector<RecentGame>& games) {
    std::string text;
    // Writes the same form ParseRecentGames reads, so writing a list and parsing it back gives the
    // same list.
    for (const RecentGame& g : games) text += std::to_string(g.lastPlayed) + "\t" + g.folder + "\n";
    return text;
}

std::string RecentGamesPath() {
    std::string dir = platform::UserConfigFolder(false);
    // With no config folder the path is empty; loading then fails to open it and gives an empty
    // list.
    return dir.empty() ? "" : dir + "/recent-games";
}

std::vector<RecentGame> LoadRecentGames() {
    std::string text;
    if (!ReadWhole(RecentGamesPath(), &text)) return {};
    return ParseRecentGames(text);
}

bool RememberGame(const std::string& folder, int64_t now, std::string* error) {
    std::vector<RecentGame> games = LoadRecentGames();
    games.erase(std::remove_if(games.begin(), games.end(), [&](const RecentGame& g) { return g.folder == folder; }),
                games.end());
    games.insert(games.begin(), {folder, now});
    // The new entry is first, so trimming drops the oldest ones.
    if (games.size() > kRecentGamesKept) games.resize(kRecentGamesKept);
    const std::string path = RecentGamesPath();
    // The list is built before this check, but nothing is written unless the folder exists.
    if (platform::UserConfigFolder(true).empty()) {
        if (error) *error = "cannot make the folder of " + path;
        return false;
    }
    const std::string text = FormatRecentGames(games);
    if (!platform::ReplaceFile(path, text.data(), text.size())) {
        if (error) *error = "cannot write " + path + " (" + platform::LastFileFailureDetail() + ")";
        return false;
    }
    return true;
}

bool IsGameFolder(const std::string& dir) {
    for (const std::string& name : platform::ListFolder(dir)) {
        // Names match in any case; a file named "scr" or a folder named "scr.dat" does not count.
        if (Same(name, "scr.dat") && platform::GetPathInfo(dir + "/" + name).isRegular) return true;
        if (Same(name, "scr") && platform::GetPathInfo(dir + "/" + name).isFolder) return true;
    }
    return false;
}

RecentGameView ViewOf(const RecentGame& game) {
    RecentGameView v;
    v.folder = game.folder;
    v.present = IsGameFolder(game.folder);
    v.played = platform::LocalDateText(game.lastPlayed);
    GameConfig cfg;
    if (v.present && cfg.Load(game.folder + "/" + kGameConfigFile)) v.title = cfg.GetString("Title");
    if (v.title.empty()) v.title = LastName(game.folder);
    // The newest save's small picture ("SaveNNNs.bmp").
    int64_t newest = -1;
    for (const std::string& name : v.present ? platform::ListFolder(game.folder) : std::vector<std::string>{}) {
        // Matches names like "Save012s.bmp": twelve characters, "save" in front and "s.bmp" from
        // the eighth, in any case.
        if (name.size() != 12 || AsciiCaseCompareN(name.c_str(), "save", 4) != 0 ||
            !Same(name.substr(7), "s.bmp"))
            continue;
        platform::File f;
        int64_t t = 0;
        // Only a strictly newer time replaces the pick, so on equal times the first file listed
        // wins.
        if (f.Open(game.folder + "/" + name, platform::FileMode::Read) && f.GetModifiedTime(&t) && t > newest) {
            newest = t;
            v.thumbnail = game.folder + "/" + name;
        }
    }
    return v;
}

}  // namespace lumeno::shell
