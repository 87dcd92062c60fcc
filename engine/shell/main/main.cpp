// Program entry: the single-instance lock, the main form, the main loop.
#include <cstdio>
#include <string>

#include "lumeno_version.h"
#include "engine/common/engine.h"
#include "engine/resources/instance_lock.h"
#include "engine/shell/chooser.h"
#include "engine/shell/leftovers.h"
#include "engine/shell/main_window.h"
#include "engine/shell/recent_games.h"
#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/file.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/host.h"
#include "platform/lock.h"
#include "platform/user_folders.h"
#include "platform/video.h"

int main(int argc, char** argv) {
    if (lumeno::PrintVersionIfAsked(argc, argv, "lumeno")) return 0;
    using namespace lumeno;
    platform::HostOptions opt = platform::ParseHostOptions(argc, argv);
    if (opt.help) {
        std::fputs(platform::HostHelpText(), stdout);
        return 0;
    }
    if (!opt.error.empty()) {
        std::fprintf(stderr, "lumeno: %s\nTry 'lumeno --help' for the usage.\n", opt.error.c_str());
        return 2;
    }
    std::string inputError;
    if (!platform::InitHost(opt, &inputError)) {
        std::fprintf(stderr, "lumeno: %s\n", inputError.c_str());
        return 2;
    }

    platform::LogVerbose(std::string("lumeno ") + kVersion);
    platform::StartupMark("main");
    InstanceLock mutex;
    if (!mutex.OpenOrCreate(kEngineMutexName)) {
        // another copy runs: ask it for its window, and leave at once, saying why (the player would
        // otherwise see nothing happen)
        platform::LeaveLockRequest(kEngineMutexName);
        platform::ReportBeforeWindow(platform::Sj("このゲームは既に起動しています。\n起動中のゲームのウィンドウをお使いください。"),
                                     kShellCaption, "This game is already running: please use its open window.");
        return 1;
    }
    // the fonts' configuration loads while the window opens
    platform::PrepareFonts();

    if (!platform::CreateMainWindow(kSceneWidth, kSceneHeight, "")) {
        std::fprintf(stderr, "lumeno: cannot open the game window\n");
        return 2;
    }
    platform::StartupMark("window");
    // No game given and none here: the player picks one. Headless runs do so only when asked, so a
    // script without a game still ends with the start-up's report.
    const bool chooser = opt.choose || (opt.gameDir.empty() && !opt.headless && !shell::IsGameFolder("."));
    if (chooser) {
        opt.gameDir = shell::ChooseGame();
        if (opt.gameDir.empty()) {
            platform::DestroyMainWindow();
            mutex.Close();
            return 0;
        }
    }
    // Window runs and chosen games go on the recent list; scripted runs leave it alone.
    std::string playedFolder;
    if ((!opt.headless || chooser) && !platform::RealPath(opt.gameDir.empty() ? "." : opt.gameDir, &playedFolder))
        playedFolder.clear();
    // A start-up that stops (after its fatal report, or without a display) is a failed run, whoever
    // closes the window after it.
    constexpr int kStartupStopped = 3;
    // A script error that ended the run (a missing label, for one).
    constexpr int kScriptErrorEnded = 4;
    int code = 0;
    {
        MainWindow form(opt.engineArgs);
        form.FormCreate();
        // The game folder takes the place of the program's folder.
        const bool inFolder = platform::ChangeDirectory(opt.gameDir);
        // What a killed run left half-written there goes first; the lock says no other run writes it.
        if (inFolder) shell::RemoveWriteLeftovers();
        if (!inFolder) {
            platform::MessageBox(platform::Sj("フォルダが変更できません"), kShellCaption, platform::MsgButtons::Ok,
                                 platform::MsgIcon::Error);
            Engine().closing = true;
            form.RunIdle();
            code = kStartupStopped;
        } else if (form.Initialise()) {
            std::string why;
            if (!playedFolder.empty() && !shell::RememberGame(playedFolder, platform::WallClockSeconds(), &why))
                std::fprintf(stderr, "lumeno: the list of recent games is not updated: %s\n", why.c_str());
            form.RunMainLoop();
            if (form.EndedByScriptError()) code = kScriptErrorEnded;
        } else {
            if (!form.Closed()) form.RunIdle();
            code = kStartupStopped;
        }
        form.FormDestroy();
    }
    platform::DestroyMainWindow();
    mutex.Close();
    if (!platform::HostFailure().empty()) {
        std::fprintf(stderr, "lumeno: %s\n", platform::HostFailure().c_str());
        if (code == 0) code = 4;
    }
    return code;
}
