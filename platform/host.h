#pragma once
// The run's host: command-line options shared by the engine and the platform, the clock (real or
// virtual), the report log and the stop conditions of headless runs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumeno::platform {

struct HostOptions {
    bool headless = false;
    bool verbose = false;
    // Paths of the options are absolute: given relative, they are taken from the current folder at
    // start, not from the game folder the run changes into.
    std::string inputFile;     // --input
    long frames = -1;          // --frames N   (stop after N presented frames)
    double seconds = -1;       // --seconds S  (stop after S seconds of virtual time)
    bool untilEnd = false;     // --until-end
    std::string logFile;       // --log
    std::string dumpDir;       // --dump-frames
    int dumpEvery = 1;         // --dump-every
    std::string audioOut;      // --audio-out
    std::string gameDir;       // positional GAME_DIR ("" = current folder)
    std::vector<std::string> engineArgs;  // everything that is not one of ours, in order (switches)
    bool help = false;
    bool choose = false;  // --choose: the game chooser, headless too
    std::string error;  // what is wrong with the command line ("" when nothing is)
};

// Parses argv. An unknown option, a missing or bad value and an argument that is neither an engine
// switch nor an existing folder set `error`; the program then shows it with the usage text.
HostOptions ParseHostOptions(int argc, char** argv);
const char* HostHelpText();

// Installs the options for this run (headless selects the virtual clock and the scripted input).
// False, with the reason in *error, when the input file cannot be read or one of its lines is not
// understood ("FILE:LINE: ...").
bool InitHost(const HostOptions& opt, std::string* error = nullptr);
const HostOptions& Options();
bool Headless();

// Milliseconds since start (real, or virtual in headless runs) and sleeping. A headless sleep advances
// the virtual clock at once; sleeping 0 still advances it by 1 ms so that polling loops make progress.
uint32_t TimeGetTime();
void SleepMs(uint32_t ms);
// Listeners of virtual time (the headless audio writer renders what the elapsed time covers).
void OnVirtualTimeAdvance(std::function<void(uint64_t fromMs, uint64_t toMs)> fn);

// The report log: caption and text in CP932; one UTF-8 line "caption\ttext" (line breaks written as \n)
// with "\tanswer" appended for questions. Goes to --log and, with --verbose, to stderr. The same line
// coming more than three times in a row is written three times, then once more with
// " [N times in a row]" appended when another report comes or the run ends.
void LogReport(const std::string& caption, const std::string& text, const std::string& answer = "");

// A note for the developer on stderr with --verbose (not a report: never in --log).
void LogVerbose(const std::string& text);
// Whether --verbose was given: reports then go to stderr as well.
bool Verbose();
// With --verbose, "start-up: WHAT at N ms": real milliseconds since the program was loaded, for
// finding where start-up goes. The first presented frame writes "start-up: first frame at N ms".
void StartupMark(const char* what);

// Frame accounting: every presented frame calls FramePresented (the platform's present does this).
// It returns the new frame number. Headless runs dump frames (--dump-frames) from here.
uint64_t FramePresented(const uint32_t* pixels, int width, int height, int pitchBytes);
uint64_t FrameNumber();

// Stop conditions of headless runs: --frames, --seconds, --until-end. Once set, the event pump
// delivers a forced close (the normal end path without the exit question).
bool StopRequested();
// Why the headless run's own outputs failed (the log or a frame dump could not be written; the run
// stops at the first); "" while all is well.
const std::string& HostFailure();
void RequestStop();
// The interpreter calls this after reporting the end of a script.
void NotifyScriptEnd();

}  // namespace lumeno::platform
