// Dear ImGui over the SDL window, with a small renderer of our own over SDL_RenderGeometryRaw.
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/fonts.h"
#include "platform/host.h"
#include "platform/pad.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/ui.h"
#include "platform/video.h"

namespace lumeno::platform {
namespace {

struct UiState {
    bool ready = false;
    SDL_Window* window = nullptr;  // the window and renderer the UI is bound to
    SDL_Renderer* renderer = nullptr;
    bool inFrame = false;
    SDL_Texture* fontTexture = nullptr;
    std::map<int, std::function<void()>> overlays;
    int nextId = 1;
    bool modal = false;
    // A key pressed and released between two UI frames: its release waits for the next frame, so
    // the UI sees the key down once (its key state is read once a frame).
    std::vector<SDL_Event> heldReleases;
    std::vector<SDL_Scancode> downThisFrame;
    std::vector<std::function<void()>> afterFrame;
    std::vector<int> padPresses;  // this pass's
    int stick[2] = {};            // the left stick's direction on each axis: -1, 0, 1
};

UiState& U() {
    static UiState u;
    return u;
}

std::string FindJapaneseFont() {
    std::string path;
    if (!FcInit()) return path;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja"));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    if (match) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) path = reinterpret_cast<char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return path;
}

bool EnsureUi() {
    UiState& u = U();
    SDL_Renderer* r = sdl::Renderer();
    if (u.ready && (sdl::Window() != u.window || r != u.renderer)) {
        // A new main window (a test's second one, or one made again): the UI follows it, with its
        // font picture made again for the new renderer (the old one went with its renderer).
        if (!r) return false;
        ImGui_ImplSDL2_Shutdown();
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        u.fontTexture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
        SDL_UpdateTexture(u.fontTexture, nullptr, px, w * 4);
        SDL_SetTextureBlendMode(u.fontTexture, SDL_BLENDMODE_BLEND);
        ImGui::GetIO().Fonts->SetTexID(u.fontTexture);
        ImGui_ImplSDL2_InitForSDLRenderer(sdl::Window());
        u.window = sdl::Window();
        u.renderer = r;
    }
    if (u.ready) return true;
    if (!r) return false;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    ImGui::StyleColorsDark();
    ImGui::GetStyle().WindowRounding = 4.0f;
    std::string font = FindJapaneseFont();
    // Japanese plus the symbol blocks titles and messages use (☆, ♪, arrows, circled numbers, boxes)
    static ImVector<ImWchar> ranges;
    if (ranges.empty()) {
        ImFontGlyphRangesBuilder b;
        b.AddRanges(io.Fonts->GetGlyphRangesJapanese());
        static const ImWchar extra[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2460, 0x24FF, 0x2500, 0x257F,
                                        0x25A0, 0x26FF, 0xFF00, 0xFFEF, 0};
        b.AddRanges(extra);
        // a UTF-8 game's names and comments may be typed in any language
        if (Utf8Game()) {
            static const ImWchar letters[] = {0x0100, 0x024F, 0x0370, 0x052F, 0x1E00, 0x1EFF, 0};
            b.AddRanges(letters);
            b.AddRanges(io.Fonts->GetGlyphRangesKorean());
            b.AddRanges(io.Fonts->GetGlyphRangesChineseSimplifiedCommon());
        }
        b.BuildRanges(&ranges);
    }
    if (!font.empty()) io.Fonts->AddFontFromFileTTF(font.c_str(), 18.0f, nullptr, ranges.Data);
    else io.Fonts->AddFontDefault();
    // the game's own fonts fill in what the Japanese face lacks
    for (const std::string& own : GameFontFilePaths()) {
        ImFontConfig merge;
        merge.MergeMode = true;
        io.Fonts->AddFontFromFileTTF(own.c_str(), 18.0f, &merge, ranges.Data);
    }
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    u.fontTexture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    SDL_UpdateTexture(u.fontTexture, nullptr, px, w * 4);
    SDL_SetTextureBlendMode(u.fontTexture, SDL_BLENDMODE_BLEND);
    io.Fonts->SetTexID(u.fontTexture);
    ImGui_ImplSDL2_InitForSDLRenderer(sdl::Window());
    u.window = sdl::Window();
    u.renderer = r;
    u.ready = true;
    return true;
}

void RenderDrawData(ImDrawData* dd) {
    SDL_Renderer* r = sdl::Renderer();
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(r, &ow, &oh);
    float sx = dd->DisplaySize.x > 0 ? ow / dd->DisplaySize.x : 1.0f;
    float sy = dd->DisplaySize.y > 0 ? oh / dd->DisplaySize.y : 1.0f;
    SDL_RenderSetScale(r, sx, sy);
    for (int n = 0; n < dd->CmdListsCount; ++n) {
        const ImDrawList* cl = dd->CmdLists[n];
        const ImDrawVert* vtx = cl->VtxBuffer.Data;
        const ImDrawIdx* idx = cl->IdxBuffer.Data;
        for (const ImDrawCmd& cmd : cl->CmdBuffer) {
            if (cmd.UserCallback) {
                cmd.UserCallback(cl, &cmd);
                continue;
            }
            ImVec2 off = dd->DisplayPos;
            SDL_Rect clip{int(cmd.ClipRect.x - off.x), int(cmd.ClipRect.y - off.y), int(cmd.ClipRect.z - cmd.ClipRect.x),
                          int(cmd.ClipRect.w - cmd.ClipRect.y)};
            if (clip.w <= 0 || clip.h <= 0) continue;
            SDL_RenderSetClipRect(r, &clip);
            const ImDrawVert* base = vtx + cmd.VtxOffset;
            SDL_RenderGeometryRaw(r, static_cast<SDL_Texture*>(cmd.GetTexID()),
                                  reinterpret_cast<const float*>(&base->pos), sizeof(ImDrawVert),
                                  reinterpret_cast<const SDL_Color*>(&base->col), sizeof(ImDrawVert),
                                  reinterpret_cast<const float*>(&base->uv), sizeof(ImDrawVert),
                                  cl->VtxBuffer.Size - int(cmd.VtxOffset), idx + cmd.IdxOffset, int(cmd.ElemCount),
                                  sizeof(ImDrawIdx));
        }
    }
    SDL_RenderSetClipRect(r, nullptr);
    SDL_RenderSetScale(r, 1.0f, 1.0f);
}

// Hands one event to the UI, holding back the release of a key pressed since the last UI frame.
void ProcessUiEvent(const SDL_Event& e, bool frameComing) {
    UiState& u = U();
    if (frameComing && e.type == SDL_KEYUP &&
        std::find(u.downThisFrame.begin(), u.downThisFrame.end(), e.key.keysym.scancode) != u.downThisFrame.end()) {
        u.heldReleases.push_back(e);
        return;
    }
    if (frameComing && e.type == SDL_KEYDOWN) u.downThisFrame.push_back(e.key.keysym.scancode);
    ImGui_ImplSDL2_ProcessEvent(&e);
}

// A pad event for the modal pass's presses; the stick counts as pushed past half way and as let go
// below a quarter, as in the game.
void NotePad(const Event& ev) {
    UiState& u = U();
    if (ev.type == Event::PadDown) {
        u.padPresses.push_back(ev.key);
        return;
    }
    if (ev.type != Event::PadAxis || (ev.key != AxisLeftX && ev.key != AxisLeftY)) return;
    int& held = u.stick[ev.key == AxisLeftX ? 0 : 1];
    int now = held;
    if (ev.value <= -16384) now = -1;
    else if (ev.value >= 16384) now = 1;
    else if (ev.value > -8192 && ev.value < 8192) now = 0;
    if (now != held && now != 0)
        u.padPresses.push_back(ev.key == AxisLeftX ? (now < 0 ? PadDpLeft : PadDpRight) : (now < 0 ? PadDpUp : PadDpDown));
    held = now;
}

// After a UI frame: the held-back releases are given now.
void UiFrameDone() {
    UiState& u = U();
    std::vector<SDL_Event> held;
    held.swap(u.heldReleases);
    u.downThisFrame.clear();
    for (const SDL_Event& e : held) ImGui_ImplSDL2_ProcessEvent(&e);
}

}  // namespace

namespace sdl {

bool FeedUi(const SDL_Event& e) {
    if (!U().ready) return false;
    ProcessUiEvent(e, U().modal || !U().overlays.empty());
    ImGuiIO& io = ImGui::GetIO();
    return io.WantCaptureMouse || io.WantCaptureKeyboard;
}

void DrawOverlays() {
    UiState& u = U();
    if (u.modal) {
        // a frame presented by the modal loop's own work: the dialog built last stays on top
        if (u.ready)
            if (ImDrawData* dd = ImGui::GetDrawData(); dd && dd->Valid) RenderDrawData(dd);
        return;
    }
    if (u.overlays.empty() || !EnsureUi()) return;
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    for (auto& [id, fn] : u.overlays) fn();
    ImGui::Render();
    UiFrameDone();
    RenderDrawData(ImGui::GetDrawData());
}

}  // namespace sdl

bool UiAvailable() { return sdl::Renderer() != nullptr; }

bool RunModal(const std::function<bool()>& draw) {
    UiState& u = U();
    if (!UiAvailable() || !EnsureUi()) return false;
    bool wasModal = u.modal;
    u.modal = true;
    bool result = true;
    // The UI tells a press from a held key by how long it has been down, counted at each pass: a key
    // let go after the last pass and pressed again before this loop's first one (two quick Escapes
    // for two boxes) would look held. A key up now starts this loop as never pressed.
    ImGuiIO& io = ImGui::GetIO();
    for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown); ++k)
        if (!io.KeysDown[k]) io.KeysDownDuration[k] = io.KeysDownDurationPrev[k] = -1.0f;
    for (;;) {
        SDL_Event e;
        bool quit = false;
        u.padPresses.clear();
        while (SDL_PollEvent(&e)) {
            ProcessUiEvent(e, true);
            Event ev;
            if (!sdl::TranslateEvent(e, &ev)) continue;
            if (ev.type == Event::Quit) quit = true;
            NotePad(ev);
        }
        if (quit) {
            // keep the close request for the main loop
            sdl::KeepCloseRequest();
            result = false;
            break;
        }
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        for (auto& [id, fn] : u.overlays) fn();
        bool keep = draw();
        ImGui::Render();
        UiFrameDone();
        std::vector<std::function<void()>> after;
        after.swap(u.afterFrame);
        for (auto& fn : after) fn();
        // draw the last scene, then the UI
        sdl::ComposeLast();
        RenderDrawData(ImGui::GetDrawData());
        SDL_RenderPresent(sdl::Renderer());
        SDL_Delay(16);
        if (!keep) break;
    }
    u.modal = wasModal;
    // The dialog leaves the window at once: a caller that presents nothing more (an ended script
    // idling) would otherwise leave its last picture standing there, looking as if it had not closed.
    if (!wasModal) RepresentLast();
    return result;
}

const std::vector<int>& ModalPadPresses() { return U().padPresses; }

void AfterUiFrame(std::function<void()> fn) {
    if (U().modal) U().afterFrame.push_back(std::move(fn));
    else fn();
}

int AddOverlay(std::function<void()> draw) {
    int id = U().nextId++;
    U().overlays[id] = std::move(draw);
    return id;
}

void RemoveOverlay(int id) { U().overlays.erase(id); }
bool OverlaysShown() { return !U().overlays.empty(); }

bool OverlayHasKeyboard() { return U().ready && !U().modal && !U().overlays.empty() && ImGui::GetIO().WantTextInput; }

bool OverlayHasMouse() { return U().ready && !U().modal && !U().overlays.empty() && ImGui::GetIO().WantCaptureMouse; }

}  // namespace lumeno::platform
