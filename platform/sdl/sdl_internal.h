#pragma once
// Shared between the SDL implementation files of the platform layer only.
#include <SDL.h>

namespace lumeno::platform::sdl {

SDL_Window* Window();
SDL_Renderer* Renderer();
// Converts an SDL event into ImGui input when the UI is up; true when ImGui wants it for itself.
bool FeedUi(const SDL_Event& e);
// Draws the last frame into the back buffer without presenting it.
void ComposeLast();
// Renders the active overlays (inside the current present).
void DrawOverlays();

}  // namespace lumeno::platform::sdl
