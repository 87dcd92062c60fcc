#include "platform/host.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/backend.h"
#include "platform/bmp.h"
#include "platform/encoding.h"
#include "platform/headless/input_script.h"

namespace lumeno::platform {
namespace {

struct HostState {
    HostOptions opt;
    uint64_t virtualMs = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::vector<std::function<void(uint64_t, uint64_t)>> timeListeners;
    FILE* log = nullptr;
    uint64_t frames = 0;
    bool stop = false;
};

HostState& H() {
    static HostState h;
    return h;
}

void WriteFrame(const std::string& path, const uint32_t* pixels, int w, int h, int pitchBytes) {
    std::vector<uint8_t> bmp = EncodeBmp24(pixels, w, h, pitchBytes);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bmp.data(), 1, bmp.size(), f);
        std::fclose(f);
    }
}

void AdvanceVirtual(uint64_t ms) {
    HostState& h = H();
    uint64_t from = h.virtualMs;
    h.virtualMs += ms;
    for (auto& fn : h.timeListeners) fn(from, h.virtualMs);
    if (h.opt.seconds >= 0 && double(h.virtualMs) >= h.opt.seconds * 1000.0) h.stop = true;
}

}  // namespace

HostOptions ParseHostOptions(int argc, char** argv) {
    HostOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i] ? argv[i] : "";
        auto next = [&](std::string* out) {
            if (i + 1 < argc) *out = argv[++i];
        };
        std::string v;
        if (a == "--headless") o.headless = true;
        else if (a == "--verbose") o.verbose = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--until-end") o.untilEnd = true;
        else if (a == "--input") next(&o.inputFile);
        else if (a == "--log") next(&o.logFile);
        else if (a == "--dump-frames") next(&o.dumpDir);
        else if (a == "--audio-out") next(&o.audioOut);
        else if (a == "--frames") { next(&v); o.frames = std::atol(v.c_str()); }
        else if (a == "--seconds") { next(&v); o.seconds = std::atof(v.c_str()); }
        else if (a == "--dump-every") { next(&v); o.dumpEvery = std::max(1, std::atoi(v.c_str())); }
        else if (a.rfind("--", 0) == 0) { /* unknown option: ignored */ }
        else {
            // A folder that exists is the game folder; anything else is an engine switch.
            struct stat st;
            if (o.gameDir.empty() && !a.empty() && stat(a.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) o.gameDir = a;
            else o.engineArgs.push_back(a);
        }
    }
    return o;
}

const char* HostHelpText() {
    return "usage: lumeno [options] [GAME_DIR] [switches]\n"
           "\n"
           "Plays the game in GAME_DIR (default: the current folder).\n"
           "\n"
           "Switches of the engine (exact, later ones win, the scan stops at an empty one):\n"
           "  EnterTestView        debug mode on\n"
           "  LeaveTestViews       debug mode off\n"
           "  GDIMode              always draw in software\n"
           "\n"
           "Options:\n"
           "  --help               this text\n"
           "  --verbose            write every report (errors, message boxes) to stderr\n"
           "  --headless           no window and no sound device; virtual clock\n"
           "  --input FILE         input events by frame: '120 click 512 300', '130 key ctrl down',\n"
           "                       '131 key ctrl up', '140 wheel down', '150 move 10 20', '0 answer yes'\n"
           "  --frames N           stop after N presented frames\n"
           "  --seconds S          stop after S seconds (virtual time when headless)\n"
           "  --until-end          stop when a script first reaches its end\n"
           "  --log FILE           write every report to FILE, one line each\n"
           "  --dump-frames DIR    write the presented frames as BMP files\n"
           "  --dump-every K       only every K-th frame\n"
           "  --audio-out FILE     write the mixed sound (48 kHz stereo WAVE)\n"
           "Unknown options are ignored.\n";
}

void InitHost(const HostOptions& opt) {
    HostState& h = H();
    h.opt = opt;
    SelectBackend(opt.headless);
    h.virtualMs = 0;
    h.frames = 0;
    h.stop = false;
    h.start = std::chrono::steady_clock::now();
    if (h.log) std::fclose(h.log);
    h.log = nullptr;
    if (!opt.logFile.empty()) h.log = std::fopen(opt.logFile.c_str(), "w");
    if (opt.headless) LoadInputScript(opt.inputFile);
    if (!opt.dumpDir.empty()) ::mkdir(opt.dumpDir.c_str(), 0777);
}

const HostOptions& Options() { return H().opt; }
bool Headless() { return H().opt.headless; }

uint32_t TimeGetTime() {
    HostState& h = H();
    if (h.opt.headless) return uint32_t(h.virtualMs);
    auto d = std::chrono::steady_clock::now() - h.start;
    uint64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    if (h.opt.seconds >= 0 && double(ms) >= h.opt.seconds * 1000.0) h.stop = true;
    return uint32_t(ms);
}

void SleepMs(uint32_t ms) {
    if (H().opt.headless) {
        AdvanceVirtual(ms == 0 ? 1 : ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void OnVirtualTimeAdvance(std::function<void(uint64_t, uint64_t)> fn) { H().timeListeners.push_back(std::move(fn)); }

void LogReport(const std::string& caption, const std::string& text, const std::string& answer) {
    HostState& h = H();
    if (!h.log && !h.opt.verbose) return;
    std::string line = ToUtf8(caption) + "\t";
    for (char c : ToUtf8(text)) {
        if (c == '\n') line += "\\n";
        else if (c != '\r') line += c;
    }
    if (!answer.empty()) line += "\t" + answer;
    line += "\n";
    if (h.log) {
        std::fputs(line.c_str(), h.log);
        std::fflush(h.log);
    }
    if (h.opt.verbose) std::fputs(line.c_str(), stderr);
}

uint64_t FramePresented(const uint32_t* pixels, int width, int height, int pitchBytes) {
    HostState& h = H();
    uint64_t n = ++h.frames;
    if (!h.opt.dumpDir.empty() && pixels && n % uint64_t(h.opt.dumpEvery) == 0) {
        char name[64];
        std::snprintf(name, sizeof name, "/frame%06llu.bmp", static_cast<unsigned long long>(n));
        WriteFrame(h.opt.dumpDir + name, pixels, width, height, pitchBytes);
    }
    if (h.opt.frames >= 0 && long(n) >= h.opt.frames) h.stop = true;
    return n;
}

uint64_t FrameNumber() { return H().frames; }
bool StopRequested() {
    TimeGetTime();
    return H().stop;
}
void RequestStop() { H().stop = true; }
void NotifyScriptEnd() {
    if (H().opt.untilEnd) H().stop = true;
}

}  // namespace lumeno::platform
