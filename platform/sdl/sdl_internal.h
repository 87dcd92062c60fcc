#pragma once
// Shared between the SDL implementation files of the platform layer only.
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/events.h"

namespace lumeno::platform::sdl {

SDL_Window* Window();
SDL_Renderer* Renderer();
// Converts an SDL event into ImGui input when the UI is up; true when ImGui wants it for itself.
bool FeedUi(const SDL_Event& e);
// An SDL event in the engine's terms; false when it means nothing to the engine (or is the quit
// that only echoes a close of the window). Every loop that takes SDL events passes them through here.
bool TranslateEvent(const SDL_Event& e, Event* ev);
// Game controllers: opens the controller subsystem and the mapping database; pad events in the
// engine's terms (connections, buttons, axes), false for any other event.
void InitPads();
bool TranslatePadEvent(const SDL_Event& e, Event* ev);
// A close request seen inside a modal loop: the event pump delivers it next.
void KeepCloseRequest();
// Draws the last frame into the back buffer without presenting it.
void ComposeLast();
// Renders the active overlays (inside the current present).
void DrawOverlays();
// The window's renderer: the accelerated one unless it rasterises in software (renderer_choice.cpp).
SDL_Renderer* CreateWindowRenderer(SDL_Window* window);
bool IsSoftwareRasteriser(const std::string& glRenderer);

}  // namespace lumeno::platform::sdl

namespace lumeno::platform {
// The SDL audio device (sdl/audio.cpp), part of the SDL backend.
std::vector<std::string> SdlAudioDeviceNames();
std::unique_ptr<AudioDevice> SdlOpenAudioDevice(const std::string& utf8Name, int rate, int channels,
                                                AudioRenderFn render, std::string* error);
}  // namespace lumeno::platform
