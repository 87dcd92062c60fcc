// The headless backend: no window, no audio device; events and held keys come from the input script,
// and the sound is mixed on the virtual clock (headless/audio.cpp).
#include "platform/backend.h"
#include "platform/headless/input_script.h"
#include "platform/host.h"

namespace lumeno::platform {
namespace {

bool CreateWindowless(int, int, const std::string&) { return true; }
bool AlwaysActive() { return true; }
DesktopMode FixedDesktop() { return {1920, 1080, 32}; }
// A common monitor's list, largest first as displays list them: 1600x900, 1280x720 (twice, at two
// rates) and 1024x768 qualify for the game.
std::vector<DisplayMode> FixedModes() {
    return {{1920, 1080, 60, 32, 0}, {1600, 900, 60, 32, 0}, {1280, 1024, 60, 32, 0},
            {1280, 720, 60, 32, 0}, {1280, 720, 50, 32, 0}, {1024, 768, 60, 32, 0}};
}
DisplayMode FixedDesktopMode() { return {1920, 1080, 60, 32, 0}; }
void NoDisplay(bool) {}
bool ScriptedEvent(Event* ev) { return NextScriptedEvent(FrameNumber(), ev); }
std::vector<std::string> NoAudioDevices() { return {}; }
std::unique_ptr<AudioDevice> OpenVirtualDevice(const std::string&, int rate, int channels, AudioRenderFn render,
                                               std::string*) {
    return OpenVirtualAudioDevice(rate, channels, std::move(render), Options().audioOut);
}

}  // namespace

const Backend kHeadlessBackend = {
    .createMainWindow = CreateWindowless,
    .appActive = AlwaysActive,
    .desktopMode = FixedDesktop,
    .displayModes = FixedModes,
    .desktopDisplayMode = FixedDesktopMode,
    .keepDisplayAwake = NoDisplay,
    .pollEvent = ScriptedEvent,
    .keyHeld = ScriptedKeyHeld,
    .audioDeviceNames = NoAudioDevices,
    .openAudioDevice = OpenVirtualDevice,
};

}  // namespace lumeno::platform
