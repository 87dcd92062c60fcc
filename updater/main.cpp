// lumeno-update: writes the engine and the archives it carries into an installed game.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumeno_version.h"
#include "platform/file.h"
#include "platform/host.h"
#include "platform/registry.h"
#include "updater/check_form.h"
#include "updater/hosts.h"
#include "updater/payload.h"

namespace {

const char* kUsage =
    "usage: lumeno-update [options]\n"
    "\n"
    "Writes the engine and the archives this program carries into the installed game, keeping the\n"
    "previous versions as .old files. The game must not be running.\n"
    "\n"
    "  (no options)          the updater window\n"
    "  --register DIR        record DIR as the game's installation folder (for the Update button)\n"
    "  --headless            no window: update the registered folder, answering message boxes from\n"
    "                        --input ('0 answer retry', '0 answer cancel'); unanswered boxes take OK,\n"
    "                        and the running-game box takes Cancel\n"
    "  --target DIR          with --headless: update DIR instead (as the folder button does)\n"
    "  --input FILE          queued answers for the message boxes\n"
    "  --log FILE            every message box, one line each (caption, tab, text, tab, answer)\n"
    "  --verbose             message boxes also to stderr\n"
    "\n"
    "Exit status: 0 when the update completed, 1 otherwise.\n";

// The payload is read from the updater's own program file, so the running executable is opened as
// its source.
std::string SelfPath() { return lumeno::platform::ExecutablePath(); }

}  // namespace

int main(int argc, char** argv) {
    if (lumeno::PrintVersionIfAsked(argc, argv, "lumeno-update")) return 0;
    using namespace lumeno;
    std::string target, registerDir;
    bool help = false;
    // Keeps argv[0] and every argument this loop does not take, so the host option parser sees a
    // normal argument list without --target, --register or --help.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Either option takes the following argument as its value; given as the last argument it
        // has no value and falls through to rest, where the host parser sees it.
        if ((a == "--target" || a == "--register") && i + 1 < argc) (a == "--target" ? target : registerDir) = argv[++i];
        else if (a == "--help" || a == "-h") help = true;
        else rest.push_back(argv[i]);
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    platform::HostOptions opt = platform::ParseHostOptions(int(rest.size()), rest.data());

    updater::UpdaterConfig config = updater::DefaultConfig();
    updater::Payload payload;
    // Payload values replace the build defaults only when non-empty; with no valid payload the
    // defaults stand and the payload stays empty.
    if (payload.Open(SelfPath())) {
        if (!payload.Index().edition.empty()) config.edition = payload.Index().edition;
        if (!payload.Index().engineName.empty()) config.engineName = payload.Index().engineName;
    }

    // Registration alone: resolves the folder, stores it with a trailing separator ("/games/x"
    // becomes "/games/x/") and exits before the host is set up or any window opens.
    if (!registerDir.empty()) {
        std::string real;
        if (!platform::RealPath(registerDir, &real)) {
            std::fprintf(stderr, "lumeno-update: no such folder: %s\n", registerDir.c_str());
            return 1;
        }
        if (!platform::RegistryWrite(config.registryKey, config.registryValue, updater::WithSeparator(real))) {
            std::fprintf(stderr, "lumeno-update: cannot write %s\n", platform::RegistryFilePath().c_str());
            return 1;
        }
        return 0;
    }

    platform::InitHost(opt);
    if (opt.headless) {
        updater::HeadlessHost host(target);
        updater::UpdateCheckDialog form(&host, &payload, config);
        form.FormCreate();
        // With --target the folder button path runs, and the headless host answers its browser
        // with that folder; otherwise the Update button path runs. The exit status reflects
        // whether an update completed.
        if (!target.empty()) form.BtWriteClick();
        else form.BtUpdateClick();
        return form.Updated() ? 0 : 1;
    }
    updater::WindowHost host;
    updater::UpdateCheckDialog form(&host, &payload, config);
    form.FormCreate();
    // Only a window that could not be made or a UI that is unavailable fails here; closing the
    // window normally still returns true.
    if (!updater::RunWindow(&form, &host)) {
        std::fputs("lumeno-update: no window could be opened (use --headless for scripts)\n", stderr);
        return 1;
    }
    return form.Updated() ? 0 : 1;
}
