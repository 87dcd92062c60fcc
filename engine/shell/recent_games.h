#pragma once
// The games played recently, for the game chooser that `lumeno` opens when it is given no game: one
// file in the user's config folder ("recent-games"), a line per game, newest first:
//   SECONDS<TAB>FOLDER
// (SECONDS: when it was last played, since 1970). A damaged file costs only the lines that cannot be
// read; the file is replaced atomically.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumeno::shell {

struct RecentGame {
    std::string folder;  // absolute
    int64_t lastPlayed = 0;
};
// How many games the list keeps.
constexpr size_t kRecentGamesKept = 12;

std::vector<RecentGame> ParseRecentGames(std::string_view text);
std::string FormatRecentGames(const std::vector<RecentGame>& games);
// "" when the config folder cannot be named.
std::string RecentGamesPath();
// The list as the file holds it; empty when there is none or it cannot be read.
std::vector<RecentGame> LoadRecentGames();
// Puts `folder` at the head of the list, played at `now`, and writes the file. False with the reason
// in *error when it cannot be written.
bool RememberGame(const std::string& folder, int64_t now, std::string* error);

// Whether `dir` holds a game: its scripts in "scr.dat" or a loose "scr" folder (names in any case).
bool IsGameFolder(const std::string& dir);

// What the chooser shows of a game.
struct RecentGameView {
    std::string folder;
    std::string title;      // "Title" of its game.cfg (UTF-8), else the folder's name
    std::string played;     // the last played date, local time
    std::string thumbnail;  // the small picture of its newest save ("" when it has none)
    bool present = false;   // the folder still holds a game
};
RecentGameView ViewOf(const RecentGame& game);

}  // namespace lumeno::shell
