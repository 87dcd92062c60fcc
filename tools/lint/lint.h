#pragma once
// The script checker behind lumeno-lint: reads every script of a game (loose and archived, or the
// sources of lumeno-build) the way the interpreter reads them and reports what would go wrong when
// a player reaches it.
#include <set>
#include <string>
#include <vector>

namespace lumeno::lint {

struct Finding {
    std::string file;  // as the author knows it ("scr/story.txt", "scr.dat:story.scr")
    int line = 0;      // 0: the file as a whole
    std::string what;  // UTF-8
};

// Every script, picture and sound a game folder (archives, second archives and loose folders) or an
// author's source folder (scr/*.txt, cg/, wav/) holds. Names are kept in lower case, with their
// extensions, as the engine finds them without regard to case.
struct Game {
    struct Script {
        std::string shownName;        // for reports
        std::string name;             // "story" (lower case)
        std::vector<unsigned char> bytes;  // as the engine would read them
        bool source = false;          // converted from an author's text by lumeno-build's rules
    };
    std::vector<Script> scripts;
    std::set<std::string> pictures;  // "bg01.psd"
    std::set<std::string> sounds;    // "bgm01.wav"
    std::set<std::string> files;     // other loose files of the folder ("op.mpg")
    std::vector<Finding> loadProblems;
};

// Fills the command table with every word of the engine, as the engine does at start-up (the
// checker knows a word's parameters from its row). False when a word of the engine has no row.
bool RegisterEngineCommands();

// Reads a folder. The game's keys come from game.cfg in the folder unless a configuration was loaded
// before (the tool's --config). False when the folder holds no scripts at all.
bool LoadGame(const std::string& dir, Game* game, std::string* error);

// All findings of every script, in file and line order.
std::vector<Finding> Check(const Game& game);

}  // namespace lumeno::lint
