// Program entry: the single-instance lock, the main form, the main loop.
#include <cstdio>
#include <string>

#include "engine/common/engine.h"
#include "engine/resources/instance_lock.h"
#include "engine/shell/leftovers.h"
#include "engine/shell/main_window.h"
#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/host.h"
#include "platform/lock.h"
#include "platform/video.h"

int main(int argc, char** argv) {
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
