#include "platform/headless/input_script.h"

#include <cctype>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace lumeno::platform {
namespace {

struct Timed {
    uint64_t frame;
    Event ev;
};

struct Script {
    std::deque<Timed> events;  // kept in file order; each line's frame is a "not before" time
    std::deque<std::string> answers;
    std::set<int> held;
};

Script& S() {
    static Script s;
    return s;
}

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
    if (n.size() == 1 && std::isalnum(static_cast<unsigned char>(n[0]))) return std::toupper(n[0]);
    if (n.size() >= 2 && n[0] == 'f') {
        int k = std::atoi(n.c_str() + 1);
        if (k >= 1 && k <= 12) return VK_F1 + k - 1;
    }
    return 0;
}

void Push(uint64_t frame, Event ev) { S().events.push_back({frame, ev}); }

}  // namespace

bool AddInputLine(const std::string& raw) {
    std::string line = raw;
    if (auto h = line.find('#'); h != std::string::npos) line.resize(h);
    std::istringstream in(line);
    std::string frameText, kind;
    if (!(in >> frameText)) return true;  // blank
    if (!(in >> kind)) return false;
    uint64_t frame = std::strtoull(frameText.c_str(), nullptr, 10);
    Event ev;
    if (kind == "click" || kind == "rclick" || kind == "mclick") {
        int x = 0, y = 0;
        in >> x >> y;
        ev.x = x;
        ev.y = y;
        ev.type = Event::MouseMove;
        Push(frame, ev);
        ev.key = kind == "click" ? 1 : kind == "rclick" ? 2 : 3;
        ev.type = Event::MouseDown;
        Push(frame, ev);
        ev.type = Event::MouseUp;
        Push(frame, ev);
        return true;
    }
    if (kind == "down" || kind == "up") {  // "down left 10 20": a button held or released
        std::string b;
        int x = 0, y = 0;
        in >> b >> x >> y;
        ev.key = b == "right" ? 2 : b == "middle" ? 3 : 1;
        ev.x = x;
        ev.y = y;
        ev.type = kind == "down" ? Event::MouseDown : Event::MouseUp;
        Push(frame, ev);
        return true;
    }
    if (kind == "move") {
        in >> ev.x >> ev.y;
        ev.type = Event::MouseMove;
        Push(frame, ev);
        return true;
    }
    if (kind == "wheel") {
        std::string d;
        in >> d;
        ev.type = Event::Wheel;
        ev.wheel = d == "up" ? 1 : -1;
        Push(frame, ev);
        return true;
    }
    if (kind == "key") {
        std::string name, action;
        in >> name >> action;
        ev.key = KeyByName(name);
        if (!ev.key) return false;
        if (action == "down") {
            ev.type = Event::KeyDown;
            Push(frame, ev);
        } else if (action == "up") {
            ev.type = Event::KeyUp;
            Push(frame, ev);
        } else {  // a press: down then up
            ev.type = Event::KeyDown;
            Push(frame, ev);
            ev.type = Event::KeyUp;
            Push(frame, ev);
        }
        return true;
    }
    if (kind == "answer") {
        std::string rest;
        std::getline(in, rest);
        size_t b = rest.find_first_not_of(" \t");
        S().answers.push_back(b == std::string::npos ? "" : rest.substr(b));
        return true;
    }
    if (kind == "close") {
        ev.type = Event::Quit;
        Push(frame, ev);
        return true;
    }
    if (kind == "activate" || kind == "deactivate") {
        ev.type = kind == "activate" ? Event::Activate : Event::Deactivate;
        Push(frame, ev);
        return true;
    }
    return false;
}

bool LoadInputScript(const std::string& path) {
    ClearInputScript();
    if (path.empty()) return true;
    std::ifstream f(path);
    if (!f) return false;
    std::string line;
    bool ok = true;
    while (std::getline(f, line)) ok = AddInputLine(line) && ok;
    return ok;
}

bool NextScriptedEvent(uint64_t frame, Event* ev) {
    Script& s = S();
    if (s.events.empty() || s.events.front().frame > frame) return false;
    *ev = s.events.front().ev;
    s.events.pop_front();
    if (ev->type == Event::KeyDown) s.held.insert(ev->key);
    if (ev->type == Event::KeyUp) s.held.erase(ev->key);
    if (ev->type == Event::MouseDown) s.held.insert(ev->key == 1 ? VK_LBUTTON : ev->key == 2 ? VK_RBUTTON : VK_MBUTTON);
    if (ev->type == Event::MouseUp) s.held.erase(ev->key == 1 ? VK_LBUTTON : ev->key == 2 ? VK_RBUTTON : VK_MBUTTON);
    return true;
}

bool ScriptedKeyHeld(int vk) { return S().held.count(vk) > 0; }

std::string TakeScriptedAnswer() {
    Script& s = S();
    if (s.answers.empty()) return "";
    std::string a = s.answers.front();
    s.answers.pop_front();
    return a;
}

void ClearInputScript() { S() = Script{}; }

}  // namespace lumeno::platform
