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
    .keepDisplayAwake = NoDisplay,
    .pollEvent = ScriptedEvent,
    .keyHeld = ScriptedKeyHeld,
    .audioDeviceNames = NoAudioDevices,
    .openAudioDevice = OpenVirtualDevice,
};

}  // namespace lumeno::platform
