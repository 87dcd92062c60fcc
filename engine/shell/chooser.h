#pragma once
// The game chooser: what `lumeno` shows when it is started without a game.
#include <string>

namespace lumeno::shell {

// Asks the player for a game: the games played recently, or a folder picked in the folder browser.
// The chosen folder; "" when the player quits. Headless runs (--choose) take the queued answer: N
// opens the N-th game of the list (1 the newest), "quit" or none quits; the list and the answer go
// to the report log.
std::string ChooseGame();

}  // namespace lumeno::shell
