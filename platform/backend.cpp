// The dispatch of the platform's public window, event and audio functions to the chosen backend,
// and what both backends share: the end of a run by SIGTERM or by a headless stop condition.
#include "platform/backend.h"

#include <unistd.h>

#include <csignal>

#include "platform/host.h"

namespace lumeno::platform {
namespace {

const Backend* g_backend = &kSdlBackend;
volatile std::sig_atomic_t g_terminate = 0;
bool g_quitSent = false;

// SIGTERM asks the main loop to close the normal way (settings and records saved). A wait that does
// not poll events would never see that, so a watchdog ends the process a second later unless the loop
// has taken the request by then.
void OnWatchdog(int) { _exit(128 + SIGTERM); }

void OnTerminate(int) {
    g_terminate = 1;
    std::signal(SIGALRM, OnWatchdog);
    ::alarm(1);
}

}  // namespace

void SelectBackend(bool headless) { g_backend = headless ? &kHeadlessBackend : &kSdlBackend; }

bool CreateMainWindow(int clientWidth, int clientHeight, const std::string& titleCp932) {
    SetClientSize(clientWidth, clientHeight);
    std::signal(SIGTERM, OnTerminate);
    return g_backend->createMainWindow(clientWidth, clientHeight, titleCp932);
}

bool AppActive() { return g_backend->appActive(); }
DesktopMode GetDesktopMode() { return g_backend->desktopMode(); }
std::vector<DisplayMode> EnumDisplayModes() { return g_backend->displayModes(); }
DisplayMode CurrentDesktopMode() { return g_backend->desktopDisplayMode(); }
void KeepDisplayAwake(bool on) { g_backend->keepDisplayAwake(on); }

bool PollEvent(Event* ev) {
    *ev = Event{};
    if (g_terminate && !g_quitSent) {
        ::alarm(0);  // the loop has it: the normal end follows
        g_quitSent = true;
        ev->type = Event::Quit;
        ev->forced = true;
        return true;
    }
    if (StopRequested()) {
        if (g_quitSent) return false;
        g_quitSent = true;
        ev->type = Event::Quit;
        ev->forced = true;
        return true;
    }
    return g_backend->pollEvent(ev);
}

bool KeyHeld(int vk) { return g_backend->keyHeld(vk); }

std::vector<std::string> AudioDeviceNames() { return g_backend->audioDeviceNames(); }

std::unique_ptr<AudioDevice> OpenAudioDevice(const std::string& utf8Name, int rate, int channels, AudioRenderFn render,
                                             std::string* error) {
    return g_backend->openAudioDevice(utf8Name, rate, channels, std::move(render), error);
}

}  // namespace lumeno::platform
