#pragma once
// The command table: every script word with its routine and the fixed arguments the word passes.
// Folders above the interpreter replace the default routines by their own with RegisterCommand;
// the fixed arguments and the novel-board flag of each word stay as the table defines them.
#include <functional>
#include <string>
#include <vector>

class CScript;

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
using CommandFn = std::function<bool(CScript&, const CommandArgs&)>;

// Replaces the routine of a word (false when the word is not in the table).
bool RegisterCommand(const std::string& word, CommandFn fn);
// The routine of plain text lines (words starting with "$" or a two-byte character).
void RegisterTextLine(CommandFn fn);

// Table queries (debug tools, tests).
bool IsCommandWord(const std::string& word);
bool CommandHidesNovelBoard(const std::string& word);
std::vector<std::string> CommandWords();

// Runs the routine of a word as Step does (the novel-board step first where marked).
bool RunCommand(CScript& cs, const std::string& word);
bool RunTextLine(CScript& cs);

}  // namespace lumeno
