#pragma once
// Runs the real engine program headless in a game folder and reads what it reported.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/common/gameconfig.h"
#include "platform/encoding.h"
#include "tests/support/posix.h"
#include "tools/lib/archive_writer.h"

namespace lumeno::testing {

inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void WriteText(const std::filesystem::path& p, const std::string& s) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << s;
}

// A fresh folder under the test temp dir, with its own runtime folder for the instance lock.
inline std::filesystem::path FreshDir(const std::string& name) {
    auto d = std::filesystem::temp_directory_path() / ("lumeno_test_" + std::to_string(getpid())) / name;
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d / "run");
    return d;
}

// The bytes of a script file: the plain mark 'N', then the UTF-8 text in CP932 with each line ending
// in CR LF (a lone LF becomes CR LF).
inline std::vector<uint8_t> ScriptFile(const std::string& utf8) {
    std::string text;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) text += '\r';
        text += utf8[i];
    }
    std::string sj = "N" + lumeno::platform::ToCp932(text);
    return std::vector<uint8_t>(sj.begin(), sj.end());
}

// What a test game folder holds: the three archives ("scr.dat" and "cg.dat" scrambled with the game's
// key, "wav.dat" plain) with these entries, each left out when its flag is off, and loose files by
// path inside the folder.
struct GameFiles {
    std::vector<lumeno::pack::ArchiveInput> scr, cg, wav;
    bool withScr = true, withCg = true, withWav = true;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> loose;
};

// Writes `files` into the folder `d`.
inline void WriteGameFiles(const std::filesystem::path& d, const GameFiles& files) {
    const std::vector<uint8_t> key = lumeno::ArchiveKey();
    if (files.withScr) EXPECT_TRUE(lumeno::pack::WriteArchive((d / "scr.dat").string(), files.scr, key));
    if (files.withCg) EXPECT_TRUE(lumeno::pack::WriteArchive((d / "cg.dat").string(), files.cg, key));
    if (files.withWav) EXPECT_TRUE(lumeno::pack::WriteArchive((d / "wav.dat").string(), files.wav, {}));
    for (auto& [path, bytes] : files.loose) WriteText(d / path, std::string(bytes.begin(), bytes.end()));
}

// A fresh game folder `name` (see FreshDir) holding `files`.
inline std::filesystem::path MakeGame(const std::string& name, const GameFiles& files = {}) {
    std::filesystem::path d = FreshDir(name);
    WriteGameFiles(d, files);
    return d;
}

// A game folder whose first script "_Open.scr" (in "scr.dat") is the UTF-8 text `script`.
inline std::filesystem::path MakeGame(const std::string& name, const std::string& script) {
    GameFiles files;
    files.scr = {{"_Open.scr", ScriptFile(script)}};
    return MakeGame(name, files);
}

// Starts a program with its own runtime folder (the instance lock) and no sound device, optionally
// in another folder and with its stderr in a file; waits for it and returns its exit code (128 + the
// signal when a signal ended it). `peakKb`, when given, receives the child's peak resident memory.
inline int Spawn(std::vector<std::string> argv, const std::filesystem::path& runtimeDir,
                 const std::filesystem::path* cwd = nullptr, const std::filesystem::path* errFile = nullptr,
                 long* peakKb = nullptr) {
    std::filesystem::create_directories(runtimeDir);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (cwd && chdir(cwd->c_str()) != 0) _exit(126);
        if (errFile) {
            int fd = open(errFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) dup2(fd, 2);
        }
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    if (peakKb) *peakKb = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct EngineResult {
    int exitCode = -1;
    std::string log;  // UTF-8 report lines
    long peakKb = 0;  // the run's peak resident memory (RunEngine only)
};

// Runs `lumeno --headless` in `game` with the given extra arguments. The log goes to game/run.log.
inline EngineResult RunEngine(const std::filesystem::path& game, std::vector<std::string> args,
                              const std::string& input = "", const std::filesystem::path& runtimeDir = {}) {
    std::vector<std::string> argv = {std::string(LUMENO_BIN_DIR) + "/lumeno", "--headless", "--log",
                                     (game / "run.log").string()};
    if (!input.empty()) {
        WriteText(game / "input.txt", input);
        argv.push_back("--input");
        argv.push_back((game / "input.txt").string());
    }
    argv.push_back(game.string());
    for (auto& a : args) argv.push_back(a);
    std::filesystem::path rt = runtimeDir.empty() ? game / "run" : runtimeDir;
    EngineResult r;
    r.exitCode = Spawn(argv, rt, nullptr, nullptr, &r.peakKb);
    r.log = ReadText(game / "run.log");
    return r;
}

struct ProgramResult {
    int exitCode = -1;
    std::string err;  // what it wrote to stderr
};

// Runs `lumeno` with exactly these arguments from the folder `cwd`, with its own runtime folder.
inline ProgramResult RunProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                                const std::filesystem::path& runtimeDir) {
    std::vector<std::string> argv = {std::string(LUMENO_BIN_DIR) + "/lumeno"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::filesystem::path errFile = runtimeDir / "stderr.txt";
    ProgramResult r;
    r.exitCode = Spawn(argv, runtimeDir, &cwd, &errFile);
    r.err = ReadText(errFile);
    return r;
}

}  // namespace lumeno::testing

namespace lumeno::testing {

// Starts `lumeno --headless` in `game` with the given extra arguments and returns at once with the
// child's process id; its runtime folder (the instance lock) is game/run. Pair with StopProcess.
inline pid_t StartEngine(const std::filesystem::path& game, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {std::string(LUMENO_BIN_DIR) + "/lumeno", "--headless"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(game.string());
    std::filesystem::path rt = game / "run";
    std::filesystem::create_directories(rt);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_RUNTIME_DIR", rt.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    return pid;
}

// Sends a signal to a started child (none: only waits) and returns how it ended, as Spawn does.
inline int StopProcess(pid_t pid, int signal) {
    if (signal) kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace lumeno::testing
