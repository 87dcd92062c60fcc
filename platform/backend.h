#pragma once
// Inside the platform layer only: the services whose real and headless implementations differ.
// The run chooses one backend at start-up (InitHost); the public functions of video.h, events.h and
// audio.h call through it, so neither implementation asks which mode it is in.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/events.h"
#include "platform/video.h"

namespace lumeno::platform {

struct Backend {
    bool (*createMainWindow)(int clientWidth, int clientHeight, const std::string& titleCp932);
    bool (*appActive)();
    DesktopMode (*desktopMode)();
    std::vector<DisplayMode> (*displayModes)();
    DisplayMode (*desktopDisplayMode)();
    void (*keepDisplayAwake)(bool on);
    // The next event of the window or the input script (stop and termination are handled before).
    bool (*pollEvent)(Event* ev);
    bool (*keyHeld)(int vk);
    std::vector<std::string> (*audioDeviceNames)();
    std::unique_ptr<AudioDevice> (*openAudioDevice)(const std::string& utf8Name, int rate, int channels,
                                                    AudioRenderFn render, std::string* error);
};

extern const Backend kSdlBackend;       // platform/sdl/
extern const Backend kHeadlessBackend;  // platform/headless/

// Selected by InitHost; the real one until then.
void SelectBackend(bool headless);

// The window's client size, which the fit rectangle is measured against (kept by the SDL window
// code for both backends).
void SetClientSize(int width, int height);

}  // namespace lumeno::platform
