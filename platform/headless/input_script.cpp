/*
 * Parses the lines of a headless input script into one shared Script: a queue of timed events and
 * a queue of answers and set values. LoadInputScript clears the Script and fills it line by line
 * through AddInputLine. The run then drains it: NextScriptedEvent by frame, TakeScriptedAnswer and
 * TakeScriptedValues for dialogs, and the two pad takers for choice boxes. Both queues keep file
 * order, so a frame number only holds an item back until that frame and never moves it ahead of
 * earlier lines.
 */
#include "platform/headless/input_script.h"

#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "platform/pad.h"

namespace lumeno::platform {
namespace {

struct Timed {
    uint64_t frame;
    Event ev;
};

// An answer line, or a set line (`control` not empty) for the dialog that takes the next answer.
struct Queued {
    uint64_t frame;
    std::string control;
    std::string text;
};

struct Script {
    std::deque<Timed> events;  // kept in file order; each line's frame is a "not before" time
    std::deque<Queued> answers;
    // Virtual keys currently down, mouse buttons included as VK_LBUTTON and its kin, updated only
    // as NextScriptedEvent hands events out.
    std::set<int> held;
    // Set once any pad or axis line is parsed; only ClearInputScript resets it.
    bool padSeen = false;
};

// One function-local Script shared by every function here, made on first use.
Script& S() {
    static Script s;
    return s;
}

// Lower-cases the name, so "Enter" and "ENTER" match; 0 means unknown, and AddInputLine rejects
// the line.
int KeyByName(std::string n) {
    for (auto& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    static const std::map<std::string, int> names = {
        {"ctrl", VK_CONTROL}, {"control", VK_CONTROL}, {"shift", VK_SHIFT}, {"alt", VK_MENU},
        {"enter", VK_RETURN}, {"return", VK_RETURN}, {"space", VK_SPACE}, {"esc", VK_ESCAPE},
        {"escape", VK_ESCAPE}, {"up", VK_UP}, {"down", VK_DOWN}, {"left", VK_LEFT}, {"right", VK_RIGHT},
        {"pageup", VK_PRIOR}, {"pagedown", VK_NEXT}, {"home", VK_HOME}, {"end", VK_END}, {"tab", VK_TAB},
        {"backspace", VK_BACK}, {"delete", VK_DELETE}, {"insert", VK_INSERT}, {"pause", VK_PAUSE},
        {"printscreen", VK_SNAPSHOT},
    };
    auto it = names.find(n);
    if (it != names.end()) return it->second;
    // A single letter or digit gives its upper-case character code, so "f" alone is the F key,
    // because this test comes before the function-key one.
    if (n.size() == 1 && std::isalnum(static_cast<unsigned char>(n[0]))) return std::toupper(n[0]);
    // "f5" gives atoi 5, so VK_F1 + 4; "f13" or "fx" fall outside 1..12 and end as 0.
    if (n.size() >= 2 && n[0] == 'f') {
        int k = std::atoi(n.c_str() + 1);
        if (k >= 1 && k <= 12) return VK_F1 + k - 1;
    }
    return 0;
}

void Push(uint64_t frame, Event ev) { S().events.push_back({frame, ev}); }

}  // namespace

// True for blank or comment-only lines. Events gather in `out` and are queued only after the whole
// line has been checked, so a rejected line queues no event.
bool AddInputLine(const std::string& raw) {
    std::string line = raw;
    // Everything after '#' is dropped, so an answer or set value cannot contain '#'.
    if (auto h = line.find('#'); h != std::string::npos) line.resize(h);
    std::istringstream in(line);
    std::string frameText, kind;
    if (!(in >> frameText)) return true;  // blank
    // At most 18 digits keeps strtoull below the uint64_t limit; signs and other characters are
    // rejected.
    if (frameText.find_first_not_of("0123456789") != std::string::npos || frameText.size() > 18) return false;
    if (!(in >> kind)) return false;
    uint64_t frame = std::strtoull(frameText.c_str(), nullptr, 10);
    // Every word of the line must be used: a typo would otherwise play a different run in silence.
    auto done = [&in]() {
        std::string extra;
        return !(in >> extra);
    };
    auto point = [&in](int* x, int* y) { return static_cast<bool>(in >> *x >> *y); };
    std::vector<Event> out;
    Event ev;
    // One click becomes move, press and release at the same point and frame; key 1 is left, 2
    // right, 3 middle.
    if (kind == "click" || kind == "rclick" || kind == "mclick") {
        if (!point(&ev.x, &ev.y)) return false;
        ev.type = Event::MouseMove;
        out.push_back(ev);
        ev.key = kind == "click" ? 1 : kind == "rclick" ? 2 : 3;
        ev.type = Event::MouseDown;
        out.push_back(ev);
        ev.type = Event::MouseUp;
        out.push_back(ev);
    } else if (kind == "down" || kind == "up") {  // "down left 10 20": a button held or released
        std::string b;
        if (!(in >> b) || (b != "left" && b != "right" && b != "middle") || !point(&ev.x, &ev.y)) return false;
        ev.key = b == "right" ? 2 : b == "middle" ? 3 : 1;
        ev.type = kind == "down" ? Event::MouseDown : Event::MouseUp;
        out.push_back(ev);
    } else if (kind == "move") {
        if (!point(&ev.x, &ev.y)) return false;
        ev.type = Event::MouseMove;
        out.push_back(ev);
    } else if (kind == "wheel") {
        std::string d;
        if (!(in >> d) || (d != "up" && d != "down")) return false;
        ev.type = Event::Wheel;
        ev.wheel = d == "up" ? 1 : -1;
        out.push_back(ev);
    } else if (kind == "key") {
        // Both words are read unchecked: a missing name gives KeyByName("") == 0 and a rejection,
        // and a missing action stays empty and counts as a press.
        std::string name, action;
        in >> name >> action;
        ev.key = KeyByName(name);
        if (!ev.key) return false;
        if (action == "down" || action == "up") {
            ev.type = action == "down" ? Event::KeyDown : Event::KeyUp;
            out.push_back(ev);
        } else if (action.empty() || action == "press") {  // a press: down then up
            ev.type = Event::KeyDown;
            out.push_back(ev);
            ev.type = Event::KeyUp;
            out.push_back(ev);
        } else {
            return false;
        }
    } else if (kind == "answer") {
        // An answer is the rest of the line with leading blanks removed and trailing ones kept; it
        // may be empty, and it returns before the extra-word check.
        std::string rest;
        std::getline(in, rest);
        size_t b = rest.find_first_not_of(" \t");
        S().answers.push_back({frame, "", b == std::string::npos ? "" : rest.substr(b)});
        return true;
    } else if (kind == "set") {  // "set TbFade 4": the value is the rest of the line, spaces kept
        std::string control, rest;
        if (!(in >> control)) return false;
        std::getline(in, rest);
        size_t b = rest.find_first_not_of(" \t");
        // A set value is trimmed at both ends and must not be empty.
        if (b == std::string::npos) return false;
        size_t e = rest.find_last_not_of(" \t");
        S().answers.push_back({frame, control, rest.substr(b, e - b + 1)});
        return true;
    } else if (kind == "pad") {  // "pad a down": a controller button pressed or released
        std::string name, action;
        in >> name >> action;
        ev.key = PadButtonByName(name);
        if (ev.key < 0) return false;
        if (action == "down" || action == "up") {
            ev.type = action == "down" ? Event::PadDown : Event::PadUp;
            out.push_back(ev);
        } else if (action.empty() || action == "press") {
            ev.type = Event::PadDown;
            out.push_back(ev);
            ev.type = Event::PadUp;
            out.push_back(ev);
        } else {
            return false;
        }
        S().padSeen = true;
    } else if (kind == "axis") {  // "axis lefty -32768": a stick or trigger position
        std::string name;
        long value = 0;
        if (!(in >> name >> value)) return false;
        ev.key = PadAxisByName(name);
        // The value is read as long so that out-of-range numbers are seen and rejected rather than
        // truncated.
        if (ev.key < 0 || value < -32768 || value > 32767) return false;
        ev.type = Event::PadAxis;
        ev.value = int(value);
        out.push_back(ev);
        S().padSeen = true;
    } else if (kind == "close") {
        ev.type = Event::Quit;
        out.push_back(ev);
    } else if (kind == "activate" || kind == "deactivate") {
        ev.type = kind == "activate" ? Event::Activate : Event::Deactivate;
        out.push_back(ev);
    } else {
        return false;
    }
    if (!done()) return false;
    for (const Event& e : out) Push(frame, e);
    return true;
}

bool LoadInputScript(const std::string& path, std::string* error) {
    ClearInputScript();
    if (path.empty()) return true;
    // (a folder "opens" as a stream and reads as empty)
    std::error_code ec;
    // The error_code form reports failure instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        if (error) *error = path + ": not an input file (a folder, a device or missing)";
        return false;
    }
    std::ifstream f(path);
    if (!f) {
        if (error) *error = path + ": cannot read the input file";
        return false;
    }
    std::string line;
    for (int n = 1; std::getline(f, line); ++n) {
        // Removes the carriage return of CRLF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!AddInputLine(line)) {
            if (error) *error = path + ":" + std::to_string(n) + ": not understood: " + line;
            return false;
        }
    }
    return true;
}

// Looks only at the head event, so a line with an earlier frame still waits behind the lines
// before it; each call hands out at most one event.
bool NextScriptedEvent(uint64_t frame, Event* ev) {
    Script& s = S();
    if (s.events.empty() || s.events.front().frame > frame) return false;
    *ev = s.events.front().ev;
    s.events.pop_front();
    if (ev->type == Event::KeyDown) s.held.insert(ev->key);
    if (ev->type == Event::KeyUp) s.held.erase(ev->key);
    // Mouse keys 1, 2 and 3 are recorded as VK_LBUTTON, VK_RBUTTON and VK_MBUTTON, so
    // ScriptedKeyHeld answers for buttons too.
    if (ev->type == Event::MouseDown) s.held.insert(ev->key == 1 ? VK_LBUTTON : ev->key == 2 ? VK_RBUTTON : VK_MBUTTON);
    if (ev->type == Event::MouseUp) s.held.erase(ev->key == 1 ? VK_LBUTTON : ev->key == 2 ? VK_RBUTTON : VK_MBUTTON);
    return true;
}

bool ScriptedKeyHeld(int vk) { return S().held.count(vk) > 0; }

// Skips the leading set lines and takes the first answer once its frame has come. It erases that
// answer together with the set lines before it, so for [set A 1, set B 2, answer ok] it returns
// "ok" and all three are gone.
std::string TakeScriptedAnswer(uint64_t frame) {
    Script& s = S();
    size_t i = 0;
    while (i < s.answers.size() && !s.answers[i].control.empty()) ++i;
    if (i == s.answers.size() || s.answers[i].frame > frame) return "";
    std::string a = s.answers[i].text;
    s.answers.erase(s.answers.begin(), s.answers.begin() + std::ptrdiff_t(i) + 1);
    return a;
}

// Takes only the set lines at the head that are due, stopping at the first answer or the first
// line whose frame has not come.
std::vector<std::pair<std::string, std::string>> TakeScriptedValues(uint64_t frame) {
    Script& s = S();
    std::vector<std::pair<std::string, std::string>> out;
    while (!s.answers.empty() && !s.answers.front().control.empty() && s.answers.front().frame <= frame) {
        out.emplace_back(s.answers.front().control, s.answers.front().text);
        s.answers.pop_front();
    }
    return out;
}

bool ScriptedPadSeen() { return S().padSeen; }

// Replays the head of the queue as moves in a box, without regard to frames. Left or up lowers the
// focus to no less than 0, right or down raises it to no more than count-1, A picks the focus and
// B picks cancelIndex. Other buttons and releases pass. With count 3, focus 0 and [down Right, up
// Right, down A, up A], the result is 1 and four events are removed. Without a pick, nothing is
// removed and the result is -1.
int TakeScriptedPadChoice(int count, int focus, int cancelIndex) {
    Script& s = S();
    // Only a run of pad buttons at the head of the queue: a box waits for the player, and the pad
    // lines that follow its appearance are the player's moves in it.
    size_t i = 0;
    int picked = -1;
    for (; i < s.events.size(); ++i) {
        const Event& ev = s.events[i].ev;
        if (ev.type == Event::PadUp) continue;
        if (ev.type != Event::PadDown) break;
        if (ev.key == PadDpLeft || ev.key == PadDpUp) focus = focus > 0 ? focus - 1 : 0;
        else if (ev.key == PadDpRight || ev.key == PadDpDown) focus = focus + 1 < count ? focus + 1 : count - 1;
        else if (ev.key == PadA) picked = focus;
        else if (ev.key == PadB) picked = cancelIndex;
        if (picked >= 0) break;
    }
    if (picked < 0) return -1;
    // the button's release goes with its press
    ++i;
    if (i < s.events.size() && s.events[i].ev.type == Event::PadUp) ++i;
    s.events.erase(s.events.begin(), s.events.begin() + std::ptrdiff_t(i));
    return picked;
}

// Skips leading releases and takes the next press, plus its own release when that comes right
// after it; frames are not checked. Without a press at the head, nothing is removed.
int TakeScriptedPadPress() {
    Script& s = S();
    size_t i = 0;
    while (i < s.events.size() && s.events[i].ev.type == Event::PadUp) ++i;
    if (i == s.events.size() || s.events[i].ev.type != Event::PadDown) return -1;
    const int button = s.events[i].ev.key;
    ++i;
    if (i < s.events.size() && s.events[i].ev.type == Event::PadUp && s.events[i].ev.key == button) ++i;
    s.events.erase(s.events.begin(), s.events.begin() + std::ptrdiff_t(i));
    return button;
}

// Resets both queues, the held keys and padSeen together.
void ClearInputScript() { S() = Script{}; }

}  // namespace lumeno::platform
