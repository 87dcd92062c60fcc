/*
 * Registers the date_disp, date_disp2 and get_d3d_mode script words and builds the date text they
 * show. CmdDateDisp reads a position and a format, formats the clock that LocalTimeSource returns
 * through DateText, and draws the result as a label on the date sprite. date_disp then waits for a
 * decide input. get_d3d_mode writes the render mode into a script variable.
 */
#include "engine/scene/misc_commands.h"

#include <cctype>
#include <cstdio>

#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/records/state_record.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/script/commands.h"
#include "engine/script/frame_driver.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"

namespace lumeno::misc {

namespace {


// Each character becomes a two-byte pair: the lead byte 0x82 and the character plus 31. For
// example, '5' (0x35) gives 0x82 0x54. An empty string appends nothing, which is how an unknown %
// letter ends up inserting nothing.
void AppendWide(std::string* out, const char* digits) {
    for (const char* p = digits; *p; ++p) {
        out->push_back(static_cast<char>(0x82));
        out->push_back(static_cast<char>(*p + 31));
    }
}

// date_disp (1: waits for a click) and date_disp2 (0).
bool CmdDateDisp(Interpreter& cs, const CommandArgs& a) {
    cs.SkipCommandWord();
    int x = cs.ReadNumber();
    int y = cs.ReadNumber();
    std::string format = cs.ReadParam(Interpreter::kLineSize);
    // The parameters are read before this return, so a record-only run keeps its script position
    // while drawing nothing.
    if (cs.recordOnly) return true;
    std::string text = DateText(format, LocalTimeSource()());
    if (Sprite* s = Engine().sprites[slot::kDate]) {
        s->CreateLabel(text.c_str(), nullptr, 0xFFFFFF, 28, 0);
        s->SetPosition(x, y);
    }
    if (a.Num(0) == 0) return true;
    if (Runtime().branchIgnore) return true;
    // Runs frame by frame until the idle step reports an end or a decide input arrives. The input
    // is consumed so that the next command does not see it.
    for (;;) {
        if (FrameIdle(cs, true, true)) break;
        if (InputEvents & InDecide) {
            InputConsumeAll();
            break;
        }
    }
    return !Engine().closing;
}

bool CmdGetD3dMode(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    if (cs.state) cs.state->SetVarOf('A', Engine().renderMode == RenderMode::Accelerated ? 1 : 0);
    if (Engine().debugMode && Hooks().refreshFlagViewer) Hooks().refreshFlagViewer();
    return true;
}

}  // namespace

std::function<std::tm()>& LocalTimeSource() {
    static std::function<std::tm()> source = [] {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        return t;
    };
    return source;
}

std::string DateText(const std::string& format, const std::tm& t) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(format[i]);
        // A two-byte script character is copied whole, so a trail byte equal to '%' is never taken
        // for a directive.
        if (Interpreter::IsScriptLeadByte(c) && i + 1 < format.size()) {
            const size_t n = platform::CharBytes(std::string_view(format).substr(i));
            out += format.substr(i, n);
            i += n - 1;
            continue;
        }
        // A '%' at the end, or one followed by a non-letter, is copied literally. With a letter,
        // both characters are consumed. For example, %y with tm_year 124 gives "2024", and %h with
        // tm_hour 7 gives "07".
        if (c == '%' && i + 1 < format.size() && std::isalpha(static_cast<unsigned char>(format[i + 1]))) {
            char digits[16] = {};
            switch (std::tolower(static_cast<unsigned char>(format[++i]))) {
                case 'y': std::snprintf(digits, sizeof digits, "%d", t.tm_year + 1900); break;
                case 'm': std::snprintf(digits, sizeof digits, "%d", t.tm_mon + 1); break;
                case 'd': std::snprintf(digits, sizeof digits, "%d", t.tm_mday); break;
                case 'h': std::snprintf(digits, sizeof digits, "%02d", t.tm_hour); break;
                case 'n': std::snprintf(digits, sizeof digits, "%02d", t.tm_min); break;
                case 's': std::snprintf(digits, sizeof digits, "%02d", t.tm_sec); break;
                default: break;
            }
            AppendWide(&out, digits);
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

namespace {

using namespace fix;

// The date text and the display mode query.
constexpr CommandRow kMiscCommands[] = {
    {"date_disp", {I(1)}, "ssL", H, CmdDateDisp},
    {"date_disp2", {I(0)}, "ssL", H, CmdDateDisp},
    {"get_d3d_mode", {}, "", K, CmdGetD3dMode},
};

}  // namespace

void RegisterMiscCommands() { RegisterCommands(kMiscCommands); }

}  // namespace lumeno::misc
