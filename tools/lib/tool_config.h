#pragma once
// The game's keys for every tool: "--config FILE" names a game's game.cfg, whose ArchiveKey,
// PsdHeadKey and BmpHeadKey then scramble and unscramble exactly as the engine playing that game does.
// Without it the built-in keys apply.
#include <string>
#include <vector>

namespace lumeno::tools {

struct ToolConfig {
    std::string path;  // the file given with --config ("" when none)

    // Takes "--config FILE" (or "--config=FILE") out of the arguments and loads the file into the
    // game configuration. False with the reason for a missing value or an unreadable file.
    bool Take(std::vector<std::string>* args, std::string* error);
    // Loads a configuration file (tools that find the game's own game.cfg by themselves).
    bool Load(const std::string& file, std::string* error);
};

}  // namespace lumeno::tools
