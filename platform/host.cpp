/*
 * Keeps one process-wide HostState, reached through H(), that every function here reads and
 * changes. ParseHostOptions builds the options from argv, and InitHost must come next: it installs
 * them, resets the clock and counters, opens the log and the frame folder and loads the input
 * script. During the run, TimeGetTime, SleepMs (through AdvanceVirtual) and FramePresented move
 * time and frames forward and set the stop flag once a --seconds or --frames limit is met.
 * LogReport and WriteFrame write the run's outputs, and Fail keeps the first output failure and
 * stops the run.
 */
#include "platform/host.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/backend.h"
#include "platform/bmp.h"
#include "platform/encoding.h"
#include "platform/headless/input_script.h"

namespace lumeno::platform {
namespace {

// Taken while the program is loaded, before main.
const std::chrono::steady_clock::time_point g_loaded = std::chrono::steady_clock::now();

// All mutable state of the run; its single instance lives inside H().
struct HostState {
    HostOptions opt;
    // The virtual clock in milliseconds, moved only by AdvanceVirtual; TimeGetTime hands out its
    // low 32 bits.
    uint64_t virtualMs = 0;
    // The origin of the real clock when not headless; InitHost resets it.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // Each is called with (from, to) on every virtual advance, in the order it was added; none is
    // ever removed.
    std::vector<std::function<void(uint64_t, uint64_t)>> timeListeners;
    // Null when no --log was given, or after a write to it failed.
    FILE* log = nullptr;
    // Presented frames so far; FramePresented increments it first, so the first frame is number 1.
    uint64_t frames = 0;
    bool stop = false;
    // The last report line and how often it came in a row (see LogReport).
    std::string lastLine;
    // Reaches 1 for a new line; above kRepeatsShown the lines are only counted.
    uint64_t repeats = 0;
    // Why the run's own outputs (the log, the frame dumps) failed; the run stops at the first.
    std::string failure;
    // Writes a pending " [N times in a row]" line when the program ends.
    ~HostState();
};

// A function-local static is built on first use, so it exists for any caller, and it is destroyed
// at exit, where its destructor writes the last repeat line.
HostState& H() {
    static HostState h;
    return h;
}

// A report that comes again and again in a row (an error inside a loop of the script) is written
// this many times; the rest are counted and written as one line when the run moves on or ends.
constexpr uint64_t kRepeatsShown = 3;

// Only the first reason is kept, but every call sets the stop flag.
void Fail(const std::string& why) {
    HostState& h = H();
    if (h.failure.empty()) h.failure = why;
    h.stop = true;
}

// Each line is flushed at once, so the log holds every report even if the process dies. On a write
// or flush error the log is closed and dropped, so the failure is recorded once and later lines go
// only to stderr.
void WriteLogLine(const std::string& line) {
    HostState& h = H();
    if (h.log && (std::fputs(line.c_str(), h.log) < 0 || std::fflush(h.log) != 0)) {
        Fail(h.opt.logFile + ": cannot write the log (" + std::strerror(errno) + ")");
        std::fclose(h.log);
        h.log = nullptr;
    }
    // The stderr copy is written even when the log has just failed.
    if (h.opt.verbose) std::fputs(line.c_str(), stderr);
}

// Example: a line that came 5 times was written 3 times by LogReport; this writes it once more
// with " [5 times in a row]". With 3 or fewer repeats every one was already written, so nothing is
// added. The state is always reset.
void FlushRepeats() {
    HostState& h = H();
    if (h.repeats > kRepeatsShown) {
        std::string line = h.lastLine;
        // LogReport ends every line with "\n", and repeats above 3 imply a stored line, so there
        // is always a break to remove.
        line.pop_back();  // its line break
        line += " [" + std::to_string(h.repeats) + " times in a row]\n";
        WriteLogLine(line);
    }
    h.lastLine.clear();
    h.repeats = 0;
}

// Runs during static destruction; the log may still be open, so the count reaches the file too.
HostState::~HostState() {
    if (repeats > kRepeatsShown) FlushRepeats();
}

// Encodes the pixels as a 24-bit BMP and writes it whole. fclose is checked as well, since
// buffered data can fail only there.
void WriteFrame(const std::string& path, const uint32_t* pixels, int w, int h, int pitchBytes) {
    std::vector<uint8_t> bmp = EncodeBmp24(pixels, w, h, pitchBytes);
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(bmp.data(), 1, bmp.size(), f) == bmp.size();
    // err keeps the errno of fopen or fwrite for when there is no file to close; with a file, the
    // errno left by fclose is reported.
    const int err = errno;
    if (f) ok = std::fclose(f) == 0 && ok;
    // A frame that is not on the disk would leave a run that looks complete but is not.
    if (!ok) Fail(path + ": cannot write the frame (" + std::strerror(f ? errno : err) + ")");
}

// Listeners see the span from the old time to the new one. With --seconds 1.5, the advance that
// brings the clock to 1500 ms or more sets stop; the default -1 turns the check off.
void AdvanceVirtual(uint64_t ms) {
    HostState& h = H();
    uint64_t from = h.virtualMs;
    h.virtualMs += ms;
    for (auto& fn : h.timeListeners) fn(from, h.virtualMs);
    if (h.opt.seconds >= 0 && double(h.virtualMs) >= h.opt.seconds * 1000.0) h.stop = true;
}

}  // namespace

namespace {

// Accepts a base-10 integer filling the whole string, within long's range and at least lo; "12x"
// and "" are rejected.
bool WholeLong(const std::string& v, long lo, long* out) {
    char* end = nullptr;
    // strtol sets errno only on a range error, so it must be cleared first.
    errno = 0;
    long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || errno || n < lo) return false;
    *out = n;
    return true;
}

// Fractions are accepted ("1.5"); trailing text, infinity, NaN and negatives are not.
bool WholeSeconds(const std::string& v, double* out) {
    char* end = nullptr;
    double d = std::strtod(v.c_str(), &end);
    if (v.empty() || *end || !std::isfinite(d) || d < 0) return false;
    *out = d;
    return true;
}

// The run changes into the game folder, so a path the player typed is fixed against where it was typed.
std::string FromHere(const std::string& path) { return std::filesystem::absolute(path).lexically_normal().string(); }

}  // namespace

// Scans argv once. Only the first error is kept, and scanning goes on after a bad value, but an
// option without its value ends the scan.
HostOptions ParseHostOptions(int argc, char** argv) {
    HostOptions o;
    auto fail = [&](const std::string& why) {
        if (o.error.empty()) o.error = why;
    };
    for (int i = 1; i < argc; ++i) {
        // A null argv entry counts as an empty argument, which goes to engineArgs.
        std::string a = argv[i] ? argv[i] : "";
        std::string v;
        // The next argument is taken as the value; a missing, null or empty one is an error.
        auto value = [&]() {
            if (i + 1 >= argc || !argv[i + 1] || !*argv[i + 1]) {
                fail(a + " needs a value");
                return false;
            }
            v = argv[++i];
            return true;
        };
        long n = 0;
        if (a == "--headless") o.headless = true;
        else if (a == "--verbose") o.verbose = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--until-end") o.untilEnd = true;
        else if (a == "--choose") o.choose = true;
        else if (a == "--input" || a == "--log" || a == "--dump-frames" || a == "--audio-out") {
            // The break leaves the argv loop, so nothing after this option is parsed.
            if (!value()) break;
            std::string& out = a == "--input"         ? o.inputFile
                               : a == "--log"         ? o.logFile
                               : a == "--dump-frames" ? o.dumpDir
                                                      : o.audioOut;
            // Made absolute now, while the current folder is still the one the command was typed
            // in.
            out = FromHere(v);
        } else if (a == "--frames") {
            if (!value()) break;
            // 0 is accepted: FramePresented then sets stop at the first frame, since n >= 0
            // already holds there.
            if (WholeLong(v, 0, &n)) o.frames = n;
            else fail("--frames needs a whole number of frames, not '" + v + "'");
        } else if (a == "--seconds") {
            if (!value()) break;
            if (!WholeSeconds(v, &o.seconds)) fail("--seconds needs a number of seconds, not '" + v + "'");
        } else if (a == "--dump-every") {
            if (!value()) break;
            // Limited to 1..INT_MAX because it is stored as an int and used as a divisor in
            // FramePresented, where 0 would divide by zero.
            if (WholeLong(v, 1, &n) && n <= INT_MAX) o.dumpEvery = int(n);
            else fail("--dump-every needs a whole number from 1, not '" + v + "'");
        } else if (!a.empty() && a[0] == '-') {
            // Any other argument that starts with '-' is unknown.
            fail("unknown option " + a);
        } else if (a.empty() || a == "EnterTestView" || a == "LeaveTestViews" || a == "GDIMode") {
            // Only these exact spellings (and the empty argument) are engine switches; they keep
            // their order.
            o.engineArgs.push_back(a);  // the engine's own switches; an empty one ends their scan
        } else {
            // The error_code keeps is_directory from throwing on paths that cannot be examined.
            std::error_code ec;
            if (!std::filesystem::is_directory(a, ec)) fail("no such game folder: " + a);
            else if (!o.gameDir.empty()) fail("more than one game folder: " + o.gameDir + ", " + a);
            else o.gameDir = a;
        }
    }
    // Checked after the loop, so the order of --choose and the folder does not matter.
    if (o.choose && !o.gameDir.empty()) fail("--choose takes no game folder: the chooser gives it");
    return o;
}

// A string literal, valid for the whole program.
const char* HostHelpText() {
    return "usage: lumeno [options] [GAME_DIR] [switches]\n"
           "\n"
           "Plays the game in GAME_DIR (default: the current folder). An argument that is neither an\n"
           "option, a switch nor an existing folder is an error (no such game folder). Without\n"
           "GAME_DIR, when the current folder holds no game, a window run opens the game chooser:\n"
           "the games played recently (kept in ~/.config/lumeno/recent-games) and a folder browser.\n"
           "\n"
           "Switches of the engine (exact, later ones win, the scan stops at an empty one):\n"
           "  EnterTestView        debug mode on\n"
           "  LeaveTestViews       debug mode off\n"
           "  GDIMode              always draw in software\n"
           "\n"
           "Options (paths are taken from the current folder, not from GAME_DIR):\n"
           "  --help               this text\n"
           "  --version            the version, then exit\n"
           "  --choose             the game chooser even headless: '0 answer N' opens the N-th recent\n"
           "                       game (1 the newest), no answer quits; the list goes to the log\n"
           "  --verbose            write every report (errors, message boxes) to stderr, and the\n"
           "                       version and the steps of start-up\n"
           "  --headless           no window and no sound device; virtual clock: a paced frame takes\n"
           "                       16 ms of it, 62.5 frames a second (Display DrawWait 2: 33 ms,\n"
           "                       1: 66 ms, 4: unpaced, 1 ms a frame)\n"
           "  --input FILE         input events by frame: '120 click 512 300', '130 key ctrl down',\n"
           "                       '131 key ctrl up', '140 wheel down', '150 move 10 20', '160 close',\n"
           "                       '0 answer yes'. A line that is not understood is an error.\n"
           "                       An answer goes to the first box that offers a choice (Yes/No,\n"
           "                       Retry/Cancel, a dialog) shown at or after its frame, in file order;\n"
           "                       a report with only OK takes its default and leaves the answer queued;\n"
           "                       a box without an answer takes its default button; a text dialog\n"
           "                       (the save comment) takes 'ok', 'cancel' or the text to type. The\n"
           "                       right-click popup menu takes one too: an item's caption without its\n"
           "                       access key ('answer タイトル画面に戻る'); any other answer dismisses it\n"
           "                       '200 set TbFade 4' sets a dialog's control before its answer: the set\n"
           "                       lines go to the dialog that takes the next answer, shown at or after\n"
           "                       their frame; CONTROL is the control's name in the form ('TbFade 4',\n"
           "                       'CbVoicePan 1', 'EdName ＡＢ'), VALUE the rest of the line: a track bar's\n"
           "                       position, 1/0 for a check box, 1 for the radio button to check, an\n"
           "                       item's index for a combo box or list, the text for an edit (UTF-8),\n"
           "                       1 to press a button or to bring a tab forward ('TsSound 1').\n"
           "                       '210 answer ok' / 'cancel' then presses that button. A set line no\n"
           "                       control takes (no such control, a value outside its range, a\n"
           "                       disabled control) is written to the log as 'set X 1: not taken'\n"
           "                       A game controller: '300 pad a press' (or down / up) with the\n"
           "                       buttons a b x y back start leftshoulder rightshoulder dpup dpdown\n"
           "                       dpleft dpright, and '310 axis lefty -32768' for leftx lefty rightx\n"
           "                       righty lefttrigger righttrigger (-32768..32767). A question or the\n"
           "                       popup menu without an answer line takes the pad lines that follow\n"
           "                       it as the player's moves: the D-pad moves the focus, a presses, b\n"
           "                       cancels. The name and comment dialogs take them in their character\n"
           "                       picker: the D-pad moves, a picks, b deletes the last character (or\n"
           "                       cancels an empty edit), start is OK, the shoulders turn the page; a\n"
           "                       character the edit refuses is logged as 'pad a X: not taken'\n"
           "                       Debug dialogs (with EnterTestView): 'key d' shows the debug form\n"
           "                       (EdEditorPath, EdScrPath, EdJumpOption; BtUnread, BtEdJump, BtClose\n"
           "                       pressed in line order), 'key f' the flag viewer (EdStart, EdMacro,\n"
           "                       BtPrev, BtNext, BtOk, BtCancel), 'key j' the skip dialog (EdJump).\n"
           "                       The form and the viewer take an answer only after set lines of their\n"
           "                       own (the viewer stays open without one); each is logged with its\n"
           "                       fields: the line and memo, the grids, the line number\n"
           "  --frames N           stop after N presented frames\n"
           "  --seconds S          stop after S seconds (virtual time when headless)\n"
           "  --until-end          stop when a script first reaches its end\n"
           "  --log FILE           write every report to FILE, one line each: caption, a tab, the text\n"
           "                       (line breaks as \\n); a question adds a tab and the answer it got\n"
           "  --dump-frames DIR    write the presented frames as BMP files (DIR is created)\n"
           "  --dump-every K       only every K-th frame\n"
           "  --audio-out FILE     write the mixed sound (48 kHz stereo WAVE)\n"
           "\n"
           "Exit codes: 0 normal end; 1 another copy is running; 2 bad command line or input file, or\n"
           "no game window; 3 the start-up stopped after a fatal report; 4 the log or a frame dump\n"
           "could not be written (the run stops there).\n";
}

// Resets the per-run state, so a second call starts a fresh run. A failure returns at once and
// leaves the steps already done in place (backend chosen, log opened).
bool InitHost(const HostOptions& opt, std::string* error) {
    HostState& h = H();
    h.opt = opt;
    SelectBackend(opt.headless);
    h.virtualMs = 0;
    h.frames = 0;
    h.stop = false;
    h.start = std::chrono::steady_clock::now();
    // A pending repeat count goes to the previous log before it is closed.
    FlushRepeats();
    h.failure.clear();
    if (h.log) std::fclose(h.log);
    h.log = nullptr;
    if (!opt.logFile.empty()) {
        // "w" truncates an existing log.
        h.log = std::fopen(opt.logFile.c_str(), "w");
        if (!h.log) {
            if (error) *error = opt.logFile + ": cannot write the log file (" + std::strerror(errno) + ")";
            return false;
        }
    }
    if (!opt.dumpDir.empty()) {
        std::error_code ec;
        // Success is judged by the is_directory check that follows, so an existing folder passes;
        // the error_code's message is added only when it was set.
        std::filesystem::create_directories(opt.dumpDir, ec);
        if (!std::filesystem::is_directory(opt.dumpDir)) {
            if (error) *error = opt.dumpDir + ": cannot make the frame folder" + (ec ? " (" + ec.message() + ")" : "");
            return false;
        }
    }
    std::string why;
    // An empty inputFile clears the script, so a run without --input starts with none left from an
    // earlier call.
    if (!LoadInputScript(opt.inputFile, &why)) {
        if (error) *error = why;
        return false;
    }
    return true;
}

const HostOptions& Options() { return H().opt; }
bool Headless() { return H().opt.headless; }
bool Verbose() { return H().opt.verbose; }

// Headless runs read the virtual clock. Otherwise real time passes without AdvanceVirtual, so the
// --seconds limit is checked here. The 32-bit result wraps after 2^32 ms.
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
        // A zero sleep still advances the virtual clock by 1 ms.
        AdvanceVirtual(ms == 0 ? 1 : ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Listeners stay for the life of the process.
void OnVirtualTimeAdvance(std::function<void(uint64_t, uint64_t)> fn) { H().timeListeners.push_back(std::move(fn)); }

void LogReport(const std::string& caption, const std::string& text, const std::string& answer) {
    HostState& h = H();
    // With no log and no --verbose, nothing is formatted and repeats are not tracked.
    if (!h.log && !h.opt.verbose) return;
    // Caption and text arrive in CP932 and are written as UTF-8.
    std::string line = ToUtf8(caption) + "\t";
    for (char c : ToUtf8(text)) {
        // a backslash is escaped too, so that "cg\\nosuch" is not read back as a line break
        if (c == '\\') line += "\\\\";
        else if (c == '\n') line += "\\n";
        else if (c != '\r') line += c;
    }
    // The answer part is added only when there is one.
    if (!answer.empty()) line += "\t" + answer;
    line += "\n";
    // Lines are compared whole, answer included. Example: the 1st to 3rd identical lines are
    // written; from the 4th on, each one is only counted.
    if (line == h.lastLine) {
        if (++h.repeats > kRepeatsShown) return;
    } else {
        FlushRepeats();
        h.lastLine = line;
        h.repeats = 1;
    }
    WriteLogLine(line);
}

// Empty while every output has been written.
const std::string& HostFailure() { return H().failure; }

void LogVerbose(const std::string& text) {
    if (H().opt.verbose) std::fprintf(stderr, "%s\n", text.c_str());
}

// Measured from g_loaded (program load), not from InitHost's start.
void StartupMark(const char* what) {
    if (!H().opt.verbose) return;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_loaded).count();
    std::fprintf(stderr, "start-up: %s at %.1f ms\n", what, ms);
}

// With --dump-every 10 and a dump folder, frames 10, 20, … are written as frame000010.bmp,
// frame000020.bmp; a null pixels pointer still counts as a frame but dumps nothing.
uint64_t FramePresented(const uint32_t* pixels, int width, int height, int pitchBytes) {
    HostState& h = H();
    uint64_t n = ++h.frames;
    if (n == 1) StartupMark("first frame");
    if (!h.opt.dumpDir.empty() && pixels && n % uint64_t(h.opt.dumpEvery) == 0) {
        char name[64];
        // %06llu pads to six digits; numbers above 999999 simply get more digits.
        std::snprintf(name, sizeof name, "/frame%06llu.bmp", static_cast<unsigned long long>(n));
        WriteFrame(h.opt.dumpDir + name, pixels, width, height, pitchBytes);
    }
    // The default -1 turns the --frames limit off.
    if (h.opt.frames >= 0 && long(n) >= h.opt.frames) h.stop = true;
    return n;
}

// The number of the last presented frame, 0 before the first.
uint64_t FrameNumber() { return H().frames; }
bool StopRequested() {
    // Called for its side effect: outside headless runs, the --seconds limit is checked only in
    // TimeGetTime.
    TimeGetTime();
    return H().stop;
}
void RequestStop() { H().stop = true; }
// Stops the run only when --until-end was given; otherwise the end of a script is ignored here.
void NotifyScriptEnd() {
    if (H().opt.untilEnd) H().stop = true;
}

}  // namespace lumeno::platform
