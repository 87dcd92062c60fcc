#pragma once
// Interpreter: the scenario interpreter. It reads a stream of blank-separated words from the script text
// (no line splitting), executes one word per Step and keeps its memory in the game state record.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/common/engine.h"
#include "engine/records/state_record.h"
#include "platform/encoding.h"

class NameList;

namespace lumeno {
struct CommandArgs;
}

class Interpreter {
public:
    static constexpr int kWordSize = 64;
    static constexpr int kLineSize = 1024;
    static constexpr int32_t kEvalError = INT32_MIN;

    Interpreter();
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // --- loading and reading -------------------------------------------------------------------
    bool Load(const char* path, lumeno::GameState* record, uint8_t tracked);
    // Loose file (relative to the game folder) or an entry of the archive chosen by the extension.
    bool FileExists(const char* path, bool quiet);
    // Whether a script name read from a record (a save, a backlog entry) can name a script of this
    // game: not empty, no drive or absolute path, no "." or ".." part, and a folder part only where
    // the script archive itself holds that name. A record is outside data; its name must not reach a
    // file outside the game's scripts.
    static bool IsGameScriptName(const std::string& name);
    // Copies the next word into buf (capacity n) without consuming it; leading blanks and line
    // breaks are skipped. A quoted word leaves pos one byte ahead, so adding its length lands after
    // the closing quote.
    void PeekToken(char* buf, int n);
    uint8_t SkipLineBreaks();
    void ReadLineText();
    // The first byte of a character of more than one byte in the game's encoding.
    static bool IsScriptLeadByte(uint8_t c) { return lumeno::platform::IsMultiByteLead(c); }
    int ReportError(const char* message, const char* detail, const char* name, int32_t number,
                    const char* text);
    // ReportError for a script error at the current line (script name, line, lineText).
    int ReportHere(const char* message, const char* detail = "");
    bool ReportBadParameter(const char* detail);
    // Replaces a defined word (one that starts with a two-byte character) by its value.
    bool SubstituteWord(std::string* word);

    // Helpers every command uses: step over the command word, read one parameter.
    void SkipCommandWord();
    std::string ReadParam(int capacity = kWordSize);
    int32_t ReadNumber();

    // --- expressions -----------------------------------------------------------------------------
    int32_t Evaluate(const char* expression);

    // --- execution -------------------------------------------------------------------------------
    bool Step();

    // --- waiting ---------------------------------------------------------------------------------
    bool Pump();
    bool Frame();
    bool ClickedDuringWait();
    bool CutShort();
    bool Wait(bool skippable, bool textGiven, const char* text, bool timerMode);

    // Returning to the title from the main loop: new record, "_Open" loaded, sprites and sounds
    // cleared (through the hooks). False when "_Open" cannot be loaded.
    bool ReturnToTitle();

    // The script's text (after unscrambling, 16 zero bytes follow).
    const uint8_t* text() const { return text_.empty() ? nullptr : text_.data(); }
    bool HasText() const { return !text_.empty(); }

    // --- reading state, shared with every command routine ----------------------------------------
    lumeno::GameState* state = nullptr;
    void* window = nullptr;
    int32_t size = 0;
    int32_t pos = 0;
    int32_t line = 1;
    int32_t column = 0;
    char token[kLineSize] = {};
    char lineText[kLineSize] = {};
    uint8_t TrackedScript = 1;
    char ReadScriptName[256] = {};

    // Interpreter fields used by the timing, choice and save code.
    uint32_t timerBase = 0;
    bool recordOnly = false;
    int sceneMouseX = -1, sceneMouseY = -1;
    bool AwaitingInput = false;
    bool HideWindowRequest = false;
    bool QuickLoadRequest = false;
    bool QuickSaveRequest = false;
    bool ReturnToLastChoiceRequest = false;
    bool ReturnBeforeJumpRequest = false;

    // Internal command routines (registered in the command table as defaults).
    bool CmdAssignment();
    bool CmdCondition();
    bool CmdBreak();
    bool CmdGoto();
    bool CmdChange(bool kaisouWord);
    bool CmdTitle();

private:
    friend struct ScriptAccess;
    void PrescanVoiceUnits();
    void BuildLabelIndex();
    bool EndOfScript();
    bool PeekTokenImpl(char* buf, int n, bool report, bool* tooLong);
    bool YieldIfBusy();
    int32_t EvalOperand(const char* word, size_t n, const char* whole, bool* error);

    std::vector<uint8_t> text_;  // the script, then 16 zero bytes; empty when none is loaded
    // First occurrence of each "@label" word in word-scan order: position after it and its line.
    struct LabelTarget {
        int32_t pos, line;
    };
    std::unordered_map<std::string, LabelTarget> labels_;
    bool labelsValid_ = false;
    // Steps run since the last presented frame (see YieldIfBusy).
    uint64_t lastFrameSeen_ = 0;
    int stepsWithoutFrame_ = 0;
};

namespace lumeno {

// Process-wide interpreter state that lives from start-up to shutdown.

// The defined words of `define` and the CG registry of `def_cg`.
NameList& DefinedWords();
NameList& CgRegistry();

// The engine's pseudo-random generator (one 32-bit state).
void SeedRandom(uint32_t seed);
int NextRandom();  // 0..32767

// Built-in texts of the engine, converted once (CP932).
const char* Msg(const char* utf8);

}  // namespace lumeno
