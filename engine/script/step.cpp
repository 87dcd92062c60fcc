// The step and the command table.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/records/list.h"
#include "engine/resources/arcfile.h"
#include "engine/script/commands.h"
#include "engine/script/frame_driver.h"
#include "engine/script/hooks.h"
#include "engine/script/script.h"
#include "platform/host.h"
#include "platform/video.h"

using lumeno::Msg;

namespace lumeno {

namespace detail {
bool CmdRandom(CScript& cs);
bool CmdParamCalc(CScript& cs);
void RegisterFlowCommands();
}  // namespace detail

namespace {

enum class Fix { Int, Str, None, DefSpX, PanNeg, PanPos };
struct FixedArg {
    Fix kind;
    int n;
    const char* s;
};
FixedArg I(int n) { return {Fix::Int, n, nullptr}; }
FixedArg S(const char* s) { return {Fix::Str, 0, s}; }
FixedArg NONE() { return {Fix::None, 0, nullptr}; }
FixedArg DEFX(int which) { return {Fix::DefSpX, which, nullptr}; }

struct Entry {
    std::shared_ptr<CommandFn> fn;
    std::vector<FixedArg> fixed;
    bool hide = false;
};

struct Table {
    std::unordered_map<std::string, Entry> words;
    std::shared_ptr<CommandFn> textLine;
};

// Reads exactly the parameters a word takes and does nothing else, so a script keeps its place
// until the word's own routine is registered. Letters: s a 64-byte word, L a 1024-byte text,
// N up to ten more words ended by "NULL".
CommandFn ParamReader(const char* letters) {
    std::string params = letters;
    return [params](CScript& cs, const CommandArgs&) {
        cs.SkipCommandWord();
        for (char p : params) {
            if (p == 's') {
                cs.ReadParam(CScript::kWordSize);
            } else if (p == 'L') {
                cs.ReadParam(CScript::kLineSize);
            } else if (p == 'N') {
                for (int k = 0; k < 10; ++k)
                    if (cs.ReadParam(CScript::kWordSize) == "NULL") break;
            }
        }
        return true;
    };
}

void Add(Table& t, const char* word, std::vector<FixedArg> fixed, const char* stub, bool hide = false) {
    Entry e;
    e.fn = std::make_shared<CommandFn>(ParamReader(stub));
    e.fixed = std::move(fixed);
    e.hide = hide;
    t.words[word] = std::move(e);
}

void Own(Table& t, const char* word, CommandFn fn) { t.words[word].fn = std::make_shared<CommandFn>(std::move(fn)); }

Table BuildTable() {
    Table t;
    const bool H = true;
    // Message window and text.
    Add(t, "msg", {}, "L");
    Add(t, "msg2", {}, "s");
    Add(t, "msg3", {}, "s");
    Add(t, "window", {}, "ssssssssssss");
    Add(t, "window0_set", {}, "s");
    Add(t, "ret", {I(1), I(1)}, "");
    Add(t, "ret_noskip", {I(0), I(1)}, "");
    Add(t, "key", {I(1), I(0)}, "");
    Add(t, "window_off", {I(0), I(0)}, "");
    Add(t, "window_on", {I(0), I(1)}, "");
    Add(t, "auto_ret_on", {I(0)}, "");
    Add(t, "auto_ret_off", {I(1)}, "");
    Add(t, "select_center_on", {I(1)}, "");
    Add(t, "select_center_off", {I(0)}, "");
    Add(t, "name_center_on", {I(1)}, "");
    Add(t, "name_center_off", {I(0)}, "");
    Add(t, "font_rim_on", {I(1)}, "");
    Add(t, "font_rim_off", {I(0)}, "");
    Add(t, "moji", {I(0), I(1)}, "s");
    Add(t, "cls", {}, "");
    Add(t, "name_check", {}, "");
    Add(t, "def_indent", {}, "L");
    Add(t, "def_kinsoku", {}, "L");
    Add(t, "novel_on", {I(1), I(0)}, "");
    Add(t, "novel_off", {I(0), I(0)}, "");
    // Layers.
    Add(t, "bg", {}, "ss");
    Add(t, "bg1", {I(1), S("FADE_NONE")}, "s", H);
    Add(t, "bg1_fi", {I(1), S("FADE_IN")}, "s", H);
    Add(t, "bg1_cf", {I(1), S("FADE_CROSS")}, "s", H);
    Add(t, "bg1_mi", {I(1), S("MOSAIC_IN")}, "s", H);
    Add(t, "bg1_", {I(1), S("FADE_SET")}, "s");
    Add(t, "bg2", {I(2), S("FADE_NONE")}, "ss", H);
    Add(t, "bg2_fi", {I(2), S("FADE_IN")}, "ss", H);
    Add(t, "bg3", {I(3), S("FADE_NONE")}, "sss", H);
    Add(t, "bg3_fi", {I(3), S("FADE_IN")}, "sss", H);
    Add(t, "bg4_fi", {I(4), S("FADE_IN")}, "ssss", H);
    Add(t, "ev", {NONE()}, "ss");
    Add(t, "ev1", {S("FADE_NONE")}, "s", H);
    Add(t, "ev1_fi", {S("FADE_IN")}, "s", H);
    Add(t, "ev1_cf", {S("FADE_CROSS")}, "s", H);
    Add(t, "ev1_", {S("FADE_SET")}, "s");
    Add(t, "exchg", {I(0), I(0), I(0)}, "ss");
    Add(t, "sp", {DEFX(1), I(0), I(0), I(0), I(0)}, "sss");
    Add(t, "spl", {DEFX(0), I(0), I(0), I(0), I(0)}, "sss");
    Add(t, "spr", {DEFX(2), I(0), I(0), I(0), I(0)}, "sss");
    Add(t, "sp_loop", {}, "sss");
    Add(t, "sp_wait", {}, "s", H);
    Add(t, "set_hsv", {}, "sss");
    Add(t, "set_rgb2", {I(1), I(0)}, "sss");
    Add(t, "set_rgb_ex1", {I(1), I(1)}, "sss");
    Add(t, "set_rgb_ex2", {I(1), I(2)}, "sss");
    Add(t, "set_rgb_ex3", {I(1), I(3)}, "sss");
    Add(t, "set_rgb4", {I(0), I(0)}, "sss");
    Add(t, "spx_", {}, "sssss");
    Add(t, "sp4_", {I(1), S("FADE_SET"), I(4)}, "s");
    Add(t, "sp1", {I(1), S("FADE_NONE"), I(-1)}, "s", H);
    Add(t, "sp1_fi", {I(1), S("FADE_IN"), I(-1)}, "s", H);
    Add(t, "sp1_cf", {I(1), S("FADE_CROSS"), I(-1)}, "s", H);
    Add(t, "sp1_", {I(1), S("FADE_SET"), I(-1)}, "s");
    Add(t, "sp2", {I(2), S("FADE_NONE"), I(-1)}, "ss", H);
    Add(t, "sp2_fi", {I(2), S("FADE_IN"), I(-1)}, "ss", H);
    Add(t, "sp2_cf", {I(2), S("FADE_CROSS"), I(-1)}, "ss", H);
    Add(t, "sp2_", {I(2), S("FADE_SET"), I(-1)}, "ss");
    Add(t, "sp3", {I(3), S("FADE_NONE"), I(-1)}, "sss");
    Add(t, "sp3_cf", {I(3), S("FADE_CROSS"), I(-1)}, "sss", H);
    Add(t, "sp3_", {I(3), S("FADE_SET"), I(-1)}, "sss");
    Add(t, "sp1_mode", {}, "s");
    Add(t, "sp_fade", {I(0), I(1), NONE(), I(1)}, "s");
    Add(t, "sp_fade_out", {I(0), I(0), S("FADE_OUT"), I(1)}, "", H);
    Add(t, "sp_fade_in", {I(0), I(0), S("FADE_IN"), I(1)}, "");
    Add(t, "sp_fo", {I(0), I(0), S("FADE_OUT"), I(1)}, "", H);
    Add(t, "fade", {I(1), I(1), NONE(), I(1)}, "s");
    Add(t, "fade_out", {I(1), I(0), S("FADE_OUT"), I(1)}, "", H);
    Add(t, "fade_in", {I(1), I(0), S("FADE_IN"), I(1)}, "");
    Add(t, "fo", {I(1), I(0), S("FADE_OUT"), I(1)}, "", H);
    Add(t, "fo2", {I(1), I(0), S("FADE_OUT"), I(2)}, "", H);
    Add(t, "fi", {I(1), I(0), S("FADE_IN"), I(1)}, "");
    Add(t, "fi2", {I(1), I(0), S("FADE_IN"), I(2)}, "");
    Add(t, "posi", {I(0), I(0), I(0), I(0)}, "sss");
    Add(t, "mask", {}, "ss");
    Add(t, "move_yposi", {}, "sss", H);
    Add(t, "move_xyposi", {}, "ssss", H);
    Add(t, "move_xyset", {I(0), I(0), I(0), I(0), I(0)}, "ssssss");
    Add(t, "move_xyset2", {I(0), I(0), I(0), I(0), I(0)}, "sssssssss");
    Add(t, "move_xywait", {I(0), I(0)}, "s", H);
    Add(t, "set_all_fade", {}, "s");
    Add(t, "set_fade", {}, "ss");
    Add(t, "set_alpha", {I(0)}, "ss");
    Add(t, "set_alpha2", {I(1)}, "sss", H);
    Add(t, "trans_sp4", {I(0)}, "");
    Add(t, "fade_sp4", {I(0)}, "", H);
    Add(t, "slide_left4", {I(1)}, "s");
    Add(t, "slide_right4", {I(0)}, "s");
    Add(t, "loop_change", {}, "sss");
    Add(t, "alpha", {}, "sss");
    Add(t, "alpha_wait", {}, "s");
    Add(t, "back_load", {}, "ss");
    Add(t, "back_disp", {}, "s");
    Add(t, "def_sp_left", {I(0)}, "s");
    Add(t, "def_sp_center", {I(1)}, "s");
    Add(t, "def_sp_right", {I(2)}, "s");
    Add(t, "def_sp_left3", {I(3)}, "s");
    Add(t, "def_sp_right3", {I(4)}, "s");
    // Screen effects.
    Add(t, "mono", {}, "ss", H);
    Add(t, "mosaic", {}, "ss", H);
    Add(t, "scroll", {}, "ss", H);
    Add(t, "shake", {}, "s", H);
    Add(t, "shake2", {}, "ssss", H);
    Add(t, "shake3", {}, "ssss", H);
    Add(t, "fade_all_out", {I(0)}, "", H);
    Add(t, "fade_all_in", {I(1)}, "", H);
    Add(t, "fade_all_white_out", {I(2)}, "", H);
    Add(t, "fade_all_white_in", {I(3)}, "", H);
    Add(t, "flash", {I(0), I(0)}, "sss");
    Add(t, "flash1", {I(1), I(1)}, "s");
    Add(t, "flash2", {I(1), I(2)}, "sss");
    Add(t, "flash3", {I(1), I(3)}, "sssss");
    Add(t, "zoom", {}, "s", H);
    Add(t, "zoom2", {}, "ssss", H);
    Add(t, "zoom_set", {}, "sssss");
    Add(t, "zoom_wait", {}, "s", H);
    Add(t, "rotate", {}, "ss", H);
    Add(t, "rotate_set", {}, "ssss");
    Add(t, "rotate_wait", {}, "s", H);
    Add(t, "effect", {I(0), S("FADE_IN"), S("255")}, "ssss");
    Add(t, "ef2", {I(1), S("FADE_IN"), S("255")}, "ss", H);
    Add(t, "bg_effect_on", {I(1), I(1)}, "");
    Add(t, "bg_effect_off", {I(1), I(0)}, "");
    Add(t, "bg_effect", {I(0), I(0)}, "s");
    Add(t, "blue_sky", {}, "");
    Add(t, "set_effect", {}, "ss");
    Add(t, "rain", {}, "sssss");
    Add(t, "sin_cos", {}, "sssss");
    Add(t, "sin_cos_start", {}, "ss");
    Add(t, "capture_start", {I(1)}, "");
    Add(t, "capture_end", {I(0)}, "");
    Add(t, "high_contrast", {}, "ss");
    // Sound.
    Add(t, "bgm", {I(2), NONE(), I(0)}, "ss");
    Add(t, "bgm1", {I(1), S("LOOP"), I(0)}, "s");
    Add(t, "bgm2", {I(1), S("LOOP_NONE"), I(0)}, "s");
    Add(t, "bgm3", {I(1), S("LOOP"), I(1)}, "s");
    Add(t, "bgm_stop", {I(0), S("LOOP_NONE"), I(0)}, "");
    Add(t, "bgm_fo", {I(0), S("FADE_OUT"), I(0)}, "");
    Add(t, "bgm1_ex", {I(3), S("LOOP"), I(0)}, "ss");
    Add(t, "bgm2_ex", {I(3), S("LOOP_NONE"), I(0)}, "ss");
    Add(t, "bgm_loop_set", {}, "sss");
    Add(t, "se", {I(2), NONE(), I(1), I(0)}, "ss");
    Add(t, "se1", {I(1), S("LOOP"), I(1), I(0)}, "s");
    Add(t, "se2", {I(1), S("LOOP_NONE"), I(1), I(0)}, "s");
    Add(t, "se3", {I(1), S("LOOP_NONE"), I(1), I(1)}, "s");
    Add(t, "se_bgm1", {I(1), S("LOOP"), I(3), I(0)}, "s");
    Add(t, "se_bgm2", {I(1), S("LOOP_NONE"), I(3), I(0)}, "s");
    Add(t, "sex", {I(1), S("LOOP"), I(4), I(0)}, "s");
    Add(t, "se_stop", {I(0), S("LOOP_NONE"), I(1), I(0)}, "");
    Add(t, "se_fo", {I(0), S("FADE_OUT"), I(1), I(0)}, "");
    Add(t, "se_wait", {I(1), I(0), I(0)}, "");
    Add(t, "vo_wait", {I(5), I(1), I(0)}, "");
    Add(t, "bgm_wait", {I(0), I(1), I(0)}, "");
    Add(t, "vo", {I(1), I(0), I(0), I(0)}, "s");
    Add(t, "vox", {I(1), I(0), I(1), I(0)}, "s");
    Add(t, "pan", {I(0), I(0), I(1), I(1)}, "s");
    Add(t, "vol", {I(1), {Fix::PanNeg, 0, nullptr}, I(0), I(0)}, "s");
    Add(t, "vor", {I(1), {Fix::PanPos, 0, nullptr}, I(0), I(0)}, "s");
    Add(t, "vo2", {I(0), I(0), I(0), I(0)}, "s");
    Add(t, "pan_wait", {}, "");
    Add(t, "set_pan", {}, "s");
    Add(t, "calc_pan", {}, "");
    Add(t, "vo_sel", {}, "s");
    // Choices, saves, title and extras.
    Add(t, "window_sel", {}, "ssssssssssssss");
    Add(t, "def_sel", {I(0), I(0)}, "L");
    Add(t, "def_sel2", {I(1), I(1)}, "LN");
    Add(t, "def_selmes", {}, "L");
    Add(t, "def_selmes2", {}, "L");
    Add(t, "select", {I(1), I(0)}, "s");
    Add(t, "select2", {I(0), I(0)}, "s");
    Add(t, "select3", {I(0), I(1)}, "s");
    Add(t, "load", {I(1)}, "");
    Add(t, "save", {I(0)}, "");
    Add(t, "flag_update", {I(1)}, "");
    Add(t, "flag_load", {}, "s");
    Add(t, "set_read_mode", {}, "s");
    Add(t, "def_cg", {}, "ss");
    Add(t, "kaisou_end", {}, "");
    Add(t, "menu", {}, "");
    Add(t, "map", {}, "");
    Add(t, "char_sel", {}, "");
    Add(t, "ending", {}, "s");
    Add(t, "koukando_disp", {I(0)}, "s");
    Add(t, "extra", {}, "ss");
    // Movies and miscellany.
    Add(t, "movie", {}, "s");
    Add(t, "midi", {}, "s");
    Add(t, "date_disp", {I(1)}, "ssL", H);
    Add(t, "date_disp2", {I(0)}, "ssL", H);
    Add(t, "get_d3d_mode", {}, "");
    // The interpreter's own words.
    Add(t, "minigame", {}, "");
    Add(t, "macro", {}, "s");
    Add(t, "set_ff", {}, "s");
    Add(t, "define", {}, "ss");
    Add(t, "random", {}, "s");
    Add(t, "param_calc", {}, "");
    Add(t, "break", {}, "");
    Add(t, "goto", {}, "s");
    Add(t, "change", {I(1)}, "s");
    Add(t, "change_kaisou", {I(0)}, "s");
    Add(t, "title", {}, "");
    Add(t, "wait", {I(1), I(0), I(0), I(0)}, "s");
    Add(t, "sleep", {I(0), I(0), I(0), I(0)}, "s");
    Add(t, "timer_wait", {I(1), I(0), I(0), I(1)}, "s");
    Add(t, "timer_reset", {}, "");
    Add(t, "timer_get", {}, "");
    Add(t, "all_wait", {I(0)}, "");
    Add(t, "\\n", {}, "");
    Add(t, "\\i", {}, "");
    Add(t, "\\k", {}, "");

    Own(t, "random", [](CScript& cs, const CommandArgs&) { return detail::CmdRandom(cs); });
    Own(t, "param_calc", [](CScript& cs, const CommandArgs&) { return detail::CmdParamCalc(cs); });
    Own(t, "break", [](CScript& cs, const CommandArgs&) { return cs.CmdBreak(); });
    Own(t, "goto", [](CScript& cs, const CommandArgs&) { return cs.CmdGoto(); });
    Own(t, "change", [](CScript& cs, const CommandArgs& a) { return cs.CmdChange(a.Num(0) == 0); });
    Own(t, "change_kaisou", [](CScript& cs, const CommandArgs& a) { return cs.CmdChange(a.Num(0) == 0); });
    Own(t, "title", [](CScript& cs, const CommandArgs&) { return cs.CmdTitle(); });
    auto wait = [](CScript& cs, const CommandArgs& a) {
        return cs.Wait(a.Num(0) != 0, a.Num(1) != 0, nullptr, a.Num(3) != 0);
    };
    Own(t, "wait", wait);
    Own(t, "sleep", wait);
    Own(t, "timer_wait", wait);
    t.textLine = std::make_shared<CommandFn>([](CScript& cs, const CommandArgs&) {
        cs.SkipCommandWord();
        return true;
    });
    return t;
}

Table& TheTable() {
    static Table table = [] {
        Table t = BuildTable();
        return t;
    }();
    static bool flowRegistered = false;
    if (!flowRegistered) {
        flowRegistered = true;
        detail::RegisterFlowCommands();
    }
    return table;
}

int DefaultX(CScript& cs, int which) {
    if (!cs.state || which < 0 || which > 4) return 0;
    return cs.state->GetI16(state::kFlags + state::kFlagDefSpLeft + 2 * which);
}

bool Dispatch(CScript& cs, const std::string& word, Entry& e) {
    if (e.hide && Hooks().novelBoardStep) Hooks().novelBoardStep(1);
    CommandArgs args;
    args.word = word.c_str();
    args.count = static_cast<int>(e.fixed.size());
    for (int k = 0; k < args.count && k < 5; ++k) {
        const FixedArg& f = e.fixed[k];
        CommandArg& a = args.a[k];
        switch (f.kind) {
            case Fix::Int: a = {true, f.n, nullptr}; break;
            case Fix::Str: a = {true, 0, f.s}; break;
            case Fix::None: a = {false, 0, nullptr}; break;
            case Fix::DefSpX: a = {true, DefaultX(cs, f.n), nullptr}; break;
            case Fix::PanNeg: a = {true, -Settings().Volume.Pan, nullptr}; break;
            case Fix::PanPos: a = {true, Settings().Volume.Pan, nullptr}; break;
        }
    }
    std::shared_ptr<CommandFn> fn = e.fn;  // a routine may re-register words while it runs
    return (*fn)(cs, args);
}

}  // namespace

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
    return it != words.end() && it->second.hide;
}

std::vector<std::string> CommandWords() {
    std::vector<std::string> out;
    for (auto& [w, e] : TheTable().words) out.push_back(w);
    return out;
}

bool RunCommand(CScript& cs, const std::string& word) {
    auto& words = TheTable().words;
    auto it = words.find(word);
    if (it == words.end()) return false;
    return Dispatch(cs, it->first, it->second);
}

bool RunTextLine(CScript& cs) {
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
        if (CScript::IsScriptLeadByte(c) && t[i + 1]) {
            i += 2;
            continue;
        }
        if (c == '=') return true;
        ++i;
    }
    return false;
}

}  // namespace

bool CScript::Step() {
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
    if (HasAssignmentSign(token)) return CmdAssignment();
    if (c == '$' || IsScriptLeadByte(c)) return lumeno::RunTextLine(*this);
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

bool CScript::EndOfScript() {
    auto& rt = lumeno::Runtime();
    bool loaded = false;
    if (rt.endReportArmed) {
        if (rt.branchIgnore && state) {
            CArcFile* arc = lumeno::Engine().scrArc;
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
