#pragma once
// Choices: registering them (def_sel, def_sel2), the question texts, the look of the choice window
// (window_sel) and the choice loop of select, select2 and select3.
#include <array>
#include <string>

class Interpreter;

namespace lumeno::flow {

constexpr int kMaxChoices = 10;
constexpr int kMaxExtras = 10;

// The registered choices (engine memory, not saved: a load does not bring registrations back).
struct ChoiceTable {
    std::array<std::string, kMaxChoices> texts;
    std::array<int, kMaxChoices> ordinals{};
    int count = 0;
    int ordinalCounter = 0;  // every def_sel line since the last select, "NULL" ones too
    int shownCount = 0;
};
ChoiceTable& Choices();

// def_sel2's extra names, one row per registered position; an empty name ends a row.
using ChoiceExtraRow = std::array<std::string, kMaxExtras>;
std::array<ChoiceExtraRow, kMaxChoices>& ChoiceExtras();

// The question texts of the message window and of the name window; kept until overwritten.
std::string& QuestionText();
std::string& QuestionName();

// Back to no registrations, no extras and no question texts (start-up and tests).
void ResetChoices();

// Registers the choice words into the command table.
void RegisterChoiceCommands();

}  // namespace lumeno::flow
