/*
 * Shows a full-window game list in an ImGui modal loop, each row a clickable thumbnail with title
 * and detail, plus buttons to browse for a folder or to quit. Thumbnails are loaded as renderer
 * textures before the loop and destroyed after it; the lambda reports the choice through captured
 * locals and returns false once one is made.
 */
#include "platform/chooser_window.h"

#include <imgui.h>

#include "platform/sdl/sdl_internal.h"
#include "platform/ui.h"

namespace lumeno::platform {

ChooserAction RunChooser(const std::string& heading, const std::vector<ChooserEntry>& games, int* index) {
    // Without a UI there is nothing to pick from, so the chooser answers Quit.
    if (!UiAvailable()) return ChooserAction::Quit;
    // The thumbnails as textures of the window's renderer, for the chooser's lifetime.
    std::vector<SDL_Texture*> pictures(games.size(), nullptr);
    SDL_Renderer* r = sdl::Renderer();
    for (size_t i = 0; i < games.size(); ++i) {
        if (games[i].thumbnail.empty() || !r) continue;
        if (SDL_Surface* s = SDL_LoadBMP(games[i].thumbnail.c_str())) {
            pictures[i] = SDL_CreateTextureFromSurface(r, s);
            SDL_FreeSurface(s);
        }
    }
    const ImVec2 thumb(154, 90);
    bool chosen = false;
    ChooserAction action = ChooserAction::Quit;
    bool alive = RunModal([&]() {
        ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##chooser", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted(heading.c_str());
        ImGui::Separator();
        // A height of -40 stretches the list to 40 pixels above the window's bottom, leaving room
        // for the button row.
        ImGui::BeginChild("##games", ImVec2(0, -40), false);
        if (games.empty()) ImGui::TextDisabled("No game played yet.");
        for (size_t i = 0; i < games.size(); ++i) {
            // The row index as ID keeps each "##game" selectable distinct.
            ImGui::PushID(int(i));
            ImGui::BeginDisabled(!games[i].enabled);
            const ImVec2 at = ImGui::GetCursorPos();
            if (ImGui::Selectable("##game", false, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(0, thumb.y))) {
                *index = int(i);
                action = ChooserAction::Open;
                chosen = true;
            }
            // The cursor goes back to the row's start so the picture and texts draw over the
            // selectable, which spans the whole row at thumbnail height.
            ImGui::SetCursorPos(at);
            if (pictures[i]) ImGui::Image(pictures[i], thumb);
            else ImGui::Dummy(thumb);
            ImGui::SameLine();
            ImGui::BeginGroup();
            ImGui::TextUnformatted(games[i].title.c_str());
            ImGui::TextDisabled("%s", games[i].detail.c_str());
            ImGui::EndGroup();
            ImGui::EndDisabled();
            ImGui::PopID();
        }
        ImGui::EndChild();
        ImGui::Separator();
        if (ImGui::Button("Open a game folder...", ImVec2(200, 0))) {
            action = ChooserAction::Browse;
            chosen = true;
        }
        ImGui::SameLine();
        if (ImGui::Button("Quit", ImVec2(96, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
            action = ChooserAction::Quit;
            chosen = true;
        }
        ImGui::End();
        return !chosen;
    });
    for (SDL_Texture* t : pictures)
        if (t) SDL_DestroyTexture(t);
    // A false result from RunModal overrides any choice with Quit; *index is written only when a
    // game row was clicked.
    return alive ? action : ChooserAction::Quit;
}

}  // namespace lumeno::platform
