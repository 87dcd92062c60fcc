// The step and the command table.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/records/name_list.h"
#include "engine/resources/archive.h"
#include "engine/script/commands.h"
#include "engine/script/frame_driver.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "platform/host.h"
#include "platform/video.h"

using lumeno::Msg;

namespace lumeno {

namespace detail {
void RegisterFlowCommands();
}  // namespace detail

namespace {

struct Entry {
    const CommandRow* row = nullptr;
    std::shared_ptr<CommandFn> fn;
};

struct Table {
    std::unordered_map<std::string, Entry> words;
    std::vector<std::string> duplicates;
    std::shared_ptr<CommandFn> textLine;
};

// Reads exactly the parameters a word takes and does nothing else, so a script keeps its place
// while the word has no routine of its own.
CommandFn ParamReader(const char* letters) {
    std::string params = letters;
    return [params](Interpreter& cs, const CommandArgs&) {
        cs.SkipCommandWord();
        for (char p : params) {
            if (p == 's') {
                cs.ReadParam(Interpreter::kWordSize);
            } else if (p == 'L') {
                cs.ReadParam(Interpreter::kLineSize);
            } else if (p == 'N') {
                for (int k = 0; k < 10; ++k)
                    if (cs.ReadParam(Interpreter::kWordSize) == "NULL") break;
            }
        }
        return true;
    };
}

void Merge(Table& t, std::span<const CommandRow> rows) {
    for (const CommandRow& row : rows) {
        auto [it, added] = t.words.try_emplace(row.word);
        // a folder registering its table again (a new interpreter, a test) takes its routines back
        if (!added && it->second.row != &row) {
            if (std::find(t.duplicates.begin(), t.duplicates.end(), row.word) == t.duplicates.end()) {
                t.duplicates.push_back(row.word);
                std::fprintf(stderr, "command table: \"%s\" has a second row\n", row.word);
            }
            continue;
        }
        it->second.row = &row;
        it->second.fn = std::make_shared<CommandFn>(row.fn ? CommandFn(row.fn) : ParamReader(row.letters));
    }
}

void Build(Table& t) {
    t = Table{};
    Merge(t, PendingCommandRows());
    t.textLine = std::make_shared<CommandFn>([](Interpreter& cs, const CommandArgs&) {
        cs.SkipCommandWord();
        return true;
    });
}

Table& TheTable() {
    static Table table = [] {
        Table t;
        Build(t);
        return t;
    }();
    static bool flowRegistered = false;
    if (!flowRegistered) {
        flowRegistered = true;
        detail::RegisterFlowCommands();
    }
    return table;
}

int DefaultX(Interpreter& cs, int which) {
    if (!cs.state || which < 0 || which > 4) return 0;
    return cs.state->GetI16(state::kFlags + state::kFlagDefSpLeft + 2 * which);
}

bool Dispatch(Interpreter& cs, const std::string& word, Entry& e) {
    const CommandRow& row = *e.row;
    if (row.hide && Hooks().novelBoardStep) Hooks().novelBoardStep(1);
    CommandArgs args;
    args.word = word.c_str();
    args.count = row.fixed.count;
    for (int k = 0; k < args.count && k < 5; ++k) {
        const FixedArg& f = row.fixed.a[k];
        CommandArg& a = args.a[k];
        switch (f.kind) {
            case FixKind::Int: a = {true, f.n, nullptr}; break;
            case FixKind::Str: a = {true, 0, f.s}; break;
            case FixKind::None: a = {false, 0, nullptr}; break;
            case FixKind::DefSpX: a = {true, DefaultX(cs, f.n), nullptr}; break;
            case FixKind::PanNeg: a = {true, -Settings().Volume.Pan, nullptr}; break;
            case FixKind::PanPos: a = {true, Settings().Volume.Pan, nullptr}; break;
        }
    }
    std::shared_ptr<CommandFn> fn = e.fn;  // a routine may re-register words while it runs
    return (*fn)(cs, args);
}

}  // namespace

void RegisterCommands(std::span<const CommandRow> rows) { Merge(TheTable(), rows); }

CommandTableCheck CheckCommandTable() {
    const Table& t = TheTable();
    CommandTableCheck check;
    check.duplicates = t.duplicates;
    std::unordered_map<std::string, int> listed;
    for (const char* w : EngineCommandWords())
        if (++listed[w] == 2) check.duplicates.push_back(w);
    for (const auto& [w, n] : listed)
        if (!t.words.count(w)) check.missing.push_back(w);
    std::span<const CommandRow> pending = PendingCommandRows();
    for (const auto& [w, e] : t.words) {
        if (!listed.count(w)) check.unknown.push_back(w);
        bool isPending = e.row >= pending.data() && e.row < pending.data() + pending.size();
        if (!e.row->fn && !isPending) check.unhandled.push_back(w);
    }
    for (auto* v : {&check.missing, &check.duplicates, &check.unknown, &check.unhandled})
        std::sort(v->begin(), v->end());
    check.duplicates.erase(std::unique(check.duplicates.begin(), check.duplicates.end()), check.duplicates.end());
    return check;
}

void VerifyCommandTable() {
    CommandTableCheck check = CheckCommandTable();
    auto report = [](const char* what, const std::vector<std::string>& words) {
        for (const std::string& w : words) std::fprintf(stderr, "command table: %s \"%s\"\n", what, w.c_str());
    };
    report("no row for", check.missing);
    report("more than one row for", check.duplicates);
    report("a row for an unlisted word", check.unknown);
    report("no routine for", check.unhandled);
    assert(check.Ok() && "the folders' command tables do not match the word list");
}

const CommandRow* FindCommandRow(const std::string& word) {
    auto& words = TheTable().words;
    auto it = words.find(word);
    return it == words.end() ? nullptr : it->second.row;
}

void ResetCommandTable() {
    Build(TheTable());
    detail::RegisterFlowCommands();
}

bool RegisterCommand(const std::string& word, CommandFn fn) {
    auto& words = TheTable().words;
    auto it = words.find(word);
    if (it == words.end()) return false;
    it->second.fn = std::make_shared<CommandFn>(std::move(fn));
    return true;
}

void RegisterTextLine(CommandFn fn) { TheTable().textLine = std::make_shared<CommandFn>(std::move(fn)); }

bool IsCommandWord(const std::string& word) { return TheTable().words.count(word) != 0; }

bool CommandHidesNovelBoard(const std::string& word) {
    auto& words = TheTable().words;
    auto it = words.find(word);
    return it != words.end() && it->second.row->hide;
}

std::vector<std::string> CommandWords() {
    std::vector<std::string> out;
    for (auto& [w, e] : TheTable().words) out.push_back(w);
    return out;
}

bool RunCommand(Interpreter& cs, const std::string& word) {
    auto& words = TheTable().words;
    auto it = words.find(word);
    if (it == words.end()) return false;
    return Dispatch(cs, it->first, it->second);
}

bool RunTextLine(Interpreter& cs) {
    CommandArgs args;
    args.word = cs.token;
    std::shared_ptr<CommandFn> fn = TheTable().textLine;
    return (*fn)(cs, args);
}

}  // namespace lumeno

namespace {

bool HasAssignmentSign(const char* t) {
    for (size_t i = 0; t[i];) {
        uint8_t c = static_cast<uint8_t>(t[i]);
        if (Interpreter::IsScriptLeadByte(c) && t[i + 1]) {
            i += 2;
            continue;
        }
        if (c == '=') return true;
        ++i;
    }
    return false;
}

}  // namespace

// A script that loops without ever waiting (a label and a jump back to it, a change to itself)
// would hold the thread: no window event, no close, and no time passing for a headless run's stop
// conditions. After this many steps without a presented frame the step hands one idle pass to the
// frame driver. Real waits present a frame far more often, so a playing game never gets here.
constexpr int kStepsPerYield = 2000;

bool Interpreter::YieldIfBusy() {
    uint64_t frame = lumeno::platform::FrameNumber();
    if (frame != lastFrameSeen_) {
        lastFrameSeen_ = frame;
        stepsWithoutFrame_ = 0;
        return true;
    }
    if (++stepsWithoutFrame_ < kStepsPerYield) return true;
    stepsWithoutFrame_ = 0;
    // Record-only play (the fast-forward to a choice, a scene rebuild) draws nothing on purpose:
    // it serves events and lets a moment pass, without a frame.
    if (recordOnly) {
        lumeno::FrameIdle(*this, false, false);
        lumeno::platform::SleepMs(1);
    } else {
        lumeno::FrameIdle(*this, true, false);
    }
    lastFrameSeen_ = lumeno::platform::FrameNumber();
    return !lumeno::Engine().closing;
}

bool Interpreter::Step() {
    if (!YieldIfBusy()) return false;
    PeekToken(token, kLineSize);
    ReadLineText();
    auto& engine = lumeno::Engine();
    if (engine.debugMode) {
        char caption[1200];
        std::snprintf(caption, sizeof caption, "%s (%d) : %s", state ? state->ScriptName() : "", line, lineText);
        lumeno::platform::SetWindowTitle(caption);
    }
    uint8_t c = static_cast<uint8_t>(token[0]);
    if (c == 0) return EndOfScript();
    if (c == ';') {
        SkipCommandWord();
        while (pos < size && text_[pos] != '\r') ++pos;
        return true;
    }
    if (c == '}') {
        ++pos;
        return true;
    }
    if (c == '[') return CmdCondition();
    // A line that starts with a backquote is text in every game, whatever its words.
    if (c == '`') return lumeno::RunTextLine(*this);
    if (HasAssignmentSign(token)) return CmdAssignment();
    if (c == '$' || IsScriptLeadByte(c)) return lumeno::RunTextLine(*this);
    // In a UTF-8 game any character outside ASCII starts a text line (a stray byte included: the
    // text shows it, where a command report would not say more).
    if (c >= 0x80 && lumeno::platform::Utf8Game()) return lumeno::RunTextLine(*this);
    auto& words = lumeno::TheTable().words;
    auto it = words.find(token);
    if (it != words.end()) return lumeno::Dispatch(*this, it->first, it->second);
    if (c == '@') {
        SkipCommandWord();
        return true;
    }
    ReportHere(Msg("未定義のコマンド"), token);
    SkipCommandWord();
    return true;
}

bool Interpreter::EndOfScript() {
    auto& rt = lumeno::Runtime();
    bool loaded = false;
    if (rt.endReportArmed) {
        if (rt.branchIgnore && state) {
            Archive* arc = lumeno::Engine().scrArc;
            std::string want = std::string(state ? state->ScriptName() : "") + ".scr";
            int count = arc ? arc->GetCount() : 0;
            int found = -1;
            for (int i = 0; i < count; ++i) {
                const char* n = arc->GetName(i);
                if (n && lumeno::EqualsNoCase(n, want)) {
                    found = i;
                    break;
                }
            }
            if (found >= 0) {
                int next = found + 1;
                const char* n = arc->GetName(next);
                if (n && lumeno::EqualsNoCase(n, "_Open.scr")) n = arc->GetName(++next);
                if (n) {
                    std::string name = n;
                    size_t dot = name.rfind('.');
                    if (dot != std::string::npos) name.resize(dot);
                    state->SetScriptName(name.c_str());
                    char path[128];
                    std::snprintf(path, sizeof path, "scr\\%s.scr", name.c_str());
                    Load(path, state, TrackedScript);
                    return true;
                }
            }
        } else {
            ReportHere(Msg("最後まで実行しました"));
            rt.endReportArmed = false;
            lumeno::platform::NotifyScriptEnd();
            loaded = true;  // reported: no sleep on this step
        }
    }
    // Idle at the end; a debug run whose last script has no successor idles as well instead of
    // spinning without time passing.
    if (!loaded) lumeno::platform::SleepMs(100);
    // Headless runs count presented frames to stop (--frames): an ended script keeps presenting
    // there, or such a run would never end. A window only repaints on demand.
    lumeno::FrameIdle(*this, lumeno::platform::Headless(), false);
    return true;
}
