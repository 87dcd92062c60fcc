#pragma once
// The command table: every script word with its routine and the fixed arguments the word passes.
// Each folder keeps the rows of its own words beside their routines and hands them over with
// RegisterCommands at start-up; the step merges them and checks them against the word list.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

class Interpreter;

namespace lumeno {

struct CommandArg {
    bool given = false;        // false: "none" (the routine reads this one from the script)
    int num = 0;               // numeric argument (also the resolved default x / pan values)
    const char* text = nullptr;  // text argument such as "FADE_IN" (null for numbers)
};

struct CommandArgs {
    const char* word = "";
    int count = 0;
    CommandArg a[5];
    int Num(int k) const { return a[k].num; }
    const char* Text(int k) const { return a[k].text; }
    bool Given(int k) const { return a[k].given; }
};

// A routine consumes its own word (cs.SkipCommandWord()) and its parameters, and returns whether
// the run goes on.
using CommandFn = std::function<bool(Interpreter&, const CommandArgs&)>;

using CommandProc = bool (*)(Interpreter&, const CommandArgs&);

// How a fixed argument is made each time its word runs.
enum class FixKind : uint8_t { Int, Str, None, DefSpX, PanNeg, PanPos };
struct FixedArg {
    FixKind kind = FixKind::None;
    int n = 0;
    const char* s = nullptr;
};
struct FixedArgs {
    FixedArg a[5] = {};
    int count = 0;
    constexpr FixedArgs() = default;
    constexpr FixedArgs(std::initializer_list<FixedArg> list) {
        for (const FixedArg& f : list)
            if (count < 5) a[count++] = f;
    }
};

// The helpers the folders' tables are written with.
namespace fix {
constexpr FixedArg I(int n) { return {FixKind::Int, n, nullptr}; }
constexpr FixedArg S(const char* s) { return {FixKind::Str, 0, s}; }
constexpr FixedArg NONE() { return {FixKind::None, 0, nullptr}; }
// the default x of a character position (0 left, 1 center, 2 right, 3 left of three, 4 right of three)
constexpr FixedArg DEFX(int which) { return {FixKind::DefSpX, which, nullptr}; }
// the voice pan setting, negated for the left voice
constexpr FixedArg PANL() { return {FixKind::PanNeg, 0, nullptr}; }
constexpr FixedArg PANR() { return {FixKind::PanPos, 0, nullptr}; }
constexpr bool H = true;   // the word steps the novel board away first
constexpr bool K = false;  // the board keeps its place
}  // namespace fix

// One word: its fixed arguments, the parameters it takes (s a 64-byte word, L a 1024-byte text,
// N up to ten more words ended by "NULL"), its novel-board flag and its routine. A row without a
// routine only reads its parameters, so a script keeps its place until the word is built.
struct CommandRow {
    const char* word;
    FixedArgs fixed;
    const char* letters;
    bool hide;
    CommandProc fn;
};

// Merges a folder's rows into the table. A word given twice is a fault of the tables: it is
// reported (and stops a debug build); the first row stays.
void RegisterCommands(std::span<const CommandRow> rows);

// What a check of the merged table finds against the engine's word list.
struct CommandTableCheck {
    std::vector<std::string> missing;     // in the word list, no row registered
    std::vector<std::string> duplicates;  // registered more than once
    std::vector<std::string> unknown;     // a row for a word the list does not have
    std::vector<std::string> unhandled;   // a row without routine that is not a pending word
    bool Ok() const { return missing.empty() && duplicates.empty() && unknown.empty() && unhandled.empty(); }
};
CommandTableCheck CheckCommandTable();
// Reports every problem of CheckCommandTable on stderr; a debug build stops on any.
void VerifyCommandTable();

// The words every game may use, and the rows of the words that read their parameter and do nothing.
std::span<const char* const> EngineCommandWords();
std::span<const CommandRow> PendingCommandRows();

// The row a word runs with (null when the word is not in the table).
const CommandRow* FindCommandRow(const std::string& word);

// Back to the table of start-up, before any folder registered its rows (tests).
void ResetCommandTable();

// Replaces the routine of a word (false when the word is not in the table); tests use it to
// watch a word.
bool RegisterCommand(const std::string& word, CommandFn fn);
// The routine of plain text lines (words starting with "$" or a two-byte character).
void RegisterTextLine(CommandFn fn);

// Table queries (debug tools, tests).
bool IsCommandWord(const std::string& word);
bool CommandHidesNovelBoard(const std::string& word);
std::vector<std::string> CommandWords();

// Runs the routine of a word as Step does (the novel-board step first where marked).
bool RunCommand(Interpreter& cs, const std::string& word);
bool RunTextLine(Interpreter& cs);

}  // namespace lumeno
