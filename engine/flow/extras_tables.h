#pragma once
// The game's content tables for the title and extras screens: the CG gallery cells, the
// recollection scenes, the music room's tracks and the voice room's buttons. They are game data, read
// once at start-up from the game configuration ("game.cfg", see docs/game-config.md); a bad row is
// reported with the file and its line and left out, and an absent table is an empty one.
#include <array>
#include <string>
#include <vector>

class Interpreter;

namespace lumeno {
class GameConfig;
class GameState;
}  // namespace lumeno

namespace lumeno::flow {

constexpr int kCgCells = 80;  // 16 per page, five pages
constexpr int kCgCellsPerPage = 16;
constexpr int kCgPages = 5;
constexpr int kCgVariants = 9;      // ten pairs, the last one the terminator
constexpr int kRecollections = 16;  // one page of 16 cells
constexpr int kMusicTracks = 21;
constexpr int kVoiceButtons = 7;
constexpr int kNameBytes = 63;  // names live in 64-byte fields

struct CgVariant {
    std::string name;  // event-picture name; "NULL" counts as no picture
    int flag = 0;
};
// A cell without variants has no first name: it ends its page and the gallery's percentage. A cell
// whose first name is "NULL" ends its page only.
struct CgCell {
    std::vector<CgVariant> variants;
    bool EndsPage() const { return variants.empty() || variants[0].name == "NULL"; }
};

struct Recollection {
    bool present = false;  // an absent entry ends the page
    bool gap = false;      // takes a cell position but shows nothing
    int flag = 0;
    std::string script;
    int value = 0;
};

struct MusicTrack {
    bool present = false;  // an absent entry ends the list
    int flag = 0;
    std::string name;  // without folder and extension
};

struct VoiceButton {
    bool present = false;  // an absent entry ends the list
    int x = 0, y = 0, flag = 0;
    std::string path;  // "wav\..." as the voice room loads it
};

struct ContentTables {
    std::array<CgCell, kCgCells> cg;
    std::array<Recollection, kRecollections> recollections;
    std::array<MusicTrack, kMusicTracks> music;
    std::array<VoiceButton, kVoiceButtons> voices;
};
ContentTables& Content();

// One refused row: the line of the configuration file, the message (CP932) and the row itself.
struct TableError {
    int line = 0;
    std::string message;
    std::string row;
};

// Fills Content() from the configuration; the refused rows are returned in file order.
std::vector<TableError> LoadContentTables(const GameConfig& cfg);
// Loads the tables and reports each refused row once as a script error of "game.cfg" at its line.
void LoadAndReportContentTables(Interpreter& cs, const GameConfig& cfg);

// Variants of a cell and those seen (flag set) in a record.
int VariantCount(const CgCell& cell);
int SeenVariantCount(const CgCell& cell, const GameState& s);

// The gallery's percentage over the whole CG table: named variants seen, of all named variants, up to
// the first cell without a first name. A table without any named variant shows 0.
int CgPercentage(const GameState& s);
int RecollectionPercentage(const GameState& s);

}  // namespace lumeno::flow
