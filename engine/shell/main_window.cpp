#include "engine/shell/main_window.h"

#include <cstdlib>
#include <ctime>

#include "engine/common/engine.h"
#include "engine/common/gameconfig.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/render/display_device.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/resources/archive.h"
#include "engine/resources/system_error.h"
#include "engine/sound/sound_commands.h"
#include "engine/shell/dialogs.h"
#include "engine/shell/engine_objects.h"
#include "engine/shell/input.h"
#include "engine/resources/instance_lock.h"
#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/host.h"
#include "platform/lock.h"
#include "platform/shell.h"
#include "platform/video.h"

namespace lumeno {

using platform::Sj;

namespace {
MainWindow* g_mainForm = nullptr;

DisplayModeList& ModeList() {
    static DisplayModeList list;
    return list;
}

bool SoftwarePath() { return Engine().renderMode == RenderMode::Software; }
}  // namespace

const DisplayModeList& DisplayModes() { return ModeList(); }

std::string ProgramSettingsFile() { return SettingsFileName(); }

MainWindow::MainWindow(const std::vector<std::string>& args) {
    EngineTable& e = Engine();
    e = EngineTable{};
    // Exact, case-sensitive switches; later ones win; the scan ends at the first empty parameter.
    for (const std::string& a : args) {
        if (a.empty()) break;
        if (a == "EnterTestView") e.debugMode = true;
        else if (a == "LeaveTestViews") e.debugMode = false;
        else if (a == "GDIMode") e.forceGdi = true;
    }
#ifdef LUMENO_GDI_EDITION
    e.forceGdi = true;
#endif
    objects::SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
    e.processMessages = [this] { ProcessMessages(); };
    g_mainForm = this;
}

MainWindow::~MainWindow() {
    if (!destroyed_) FormDestroy();
    if (g_mainForm == this) g_mainForm = nullptr;
}

MainWindow* ActiveMainForm() { return g_mainForm; }

void MainWindow::CloseFromMenu() {
    if (FormCloseQuery()) closed_ = true;
}

void MainWindow::ToggleDisplay() {
    // The display device keeps the player's choice; the switch follows it.
    const DisplayDevice* dib = Engine().display;
    const bool windowed = !(dib ? dib->IsWindowed() != 0 : windowChecked_);
    objects::SetWindowed(windowed);
    SwitchDisplay(dib ? dib->IsWindowed() != 0 : windowed, true);
    Engine().displayToggled = true;
}

void MainWindow::BuildModeList() {
    DisplayModeList& list = ModeList();
    list.desktop = platform::CurrentDesktopMode();
    list.table = platform::BuildModeTable(platform::EnumDisplayModes(), list.desktop);
    list.lines.clear();
    for (const platform::DisplayMode& m : list.table) list.lines.push_back(platform::ModeLine(m));
}

void MainWindow::ChooseDefaultMode() {
    auto& d = Settings().Display;
    if (d.Refresh >= 0) return;
    d.Refresh = platform::ChooseDefaultMode(ModeList().table, !SoftwarePath(), &d.FullType);
}

bool MainWindow::ApplyFullScreenMode() {
    const auto& d = Settings().Display;
    const auto& table = ModeList().table;
    if (d.Refresh >= 0 && d.Refresh < int(table.size())) {
        const platform::DisplayMode& m = table[size_t(d.Refresh)];
        return platform::EnterFullscreen(&m, platform::ComputeFit(m.width, m.height, d.FullType, SoftwarePath()));
    }
    // No usable mode (or a choice this display does not have): full screen at the desktop's own
    // size, the picture fitted to it, and no mode change.
    platform::DisplayMode desk = platform::CurrentDesktopMode();
    return platform::EnterFullscreen(nullptr, platform::ComputeFit(desk.width, desk.height, d.FullType, SoftwarePath()));
}

bool MainWindow::RestoreDesktop() { return platform::LeaveFullscreen(); }

void MainWindow::SwitchDisplay(bool windowed, bool updateMenu) {
    EngineTable& e = Engine();
    if (e.display) {
        // the work layer holds a capture of the old screen; it must not survive the switch
        if (Sprite* work = e.sprites[slot::kWork]) work->Clear();
        objects::SuspendDrawing(true);
    }
    platform::SetFitMode(Settings().Display.FullType, SoftwarePath());
    // A refused change is not reported: the window is placed as if it had succeeded.
    if (windowed) RestoreDesktop();
    else ApplyFullScreenMode();
    if (updateMenu) windowChecked_ = windowed;
    if (e.display) objects::SuspendDrawing(false);
    objects::Paint();
}

void MainWindow::OnDeactivate() {
    if (!windowChecked_ && platform::IsFullscreen()) SwitchDisplay(true, false);
}

void MainWindow::OnActivate() {
    if (!windowChecked_ && !platform::IsFullscreen()) SwitchDisplay(false, false);
}

void MainWindow::FormCreate() {
    platform::KeepDisplayAwake(true);
    Engine().hasVectorUnit = true;  // every x86-64 processor has the vector unit the pixel routines use
}

void MainWindow::Report(const char* utf8Text, const std::string& tail) {
    platform::MessageBox(std::string(Sj(utf8Text)) + tail, kShellCaption, platform::MsgButtons::Ok,
                         platform::MsgIcon::Error);
}

std::string WindowCaptionFor(RenderMode mode, bool showRenderer) {
    std::string c = platform::ToCp932(GameTitle());
    c += Sj("　");
    c += kEditionName;
    // the renderer is the developer's business: a player's caption names the game and the engine
    if (showRenderer) c += mode == RenderMode::Accelerated ? std::string(Sj("　")) : std::string(" GDI");
    return c;
}

std::string MainWindow::WindowCaption() const { return WindowCaptionFor(Engine().renderMode, platform::Verbose()); }

bool MainWindow::Initialise() {
    EngineTable& e = Engine();
    // The game's own configuration first: its tables decide how many character pairs the settings hold.
    GameCfg().Load(kGameConfigFile);
    // Every text the engine reads or makes from here on is in the game's encoding.
    platform::SetTextEncoding(GameUsesUtf8() ? platform::TextEncoding::Utf8 : platform::TextEncoding::ShiftJis);
    // The game's own fonts come before the system's families; a listed file that is not a font is
    // said once, and the text falls back to the system fonts.
    platform::SetGameFontFiles(GameFontFiles(), GameBoldFontFile());
    for (const std::string& bad : platform::UnreadableGameFontFiles())
        SystemError("FONT", 4260, Sj("game.cfg のフォントファイルが読めないため、システムのフォントで表示します"),
                    bad.c_str());
    sound::InitSoundTables();
    // The settings decide the display mode, so they come before the display.
    bool windowed = LoadSettings(ProgramSettingsFile());
    if (!SettingsLoadProblem().empty())
        SystemError("SETTINGS", 4250, Sj("設定ファイルが大きすぎるため読まずに初期設定で始めます"),
                    SettingsLoadProblem().c_str());
    SetWindowedStateSource([this] { return windowChecked_; });
    platform::StartupMark("settings");
    // The game folder is already the current folder (main changes into it and reports a failure).
    // The display device; without it there is nothing to show, so start-up stops here.
    if (!objects::CreateDisplay(e.forceGdi)) {
        e.closing = true;
        closed_ = true;
        return false;
    }
    // The display modes, the full-screen mode when none is chosen yet, and full screen when the
    // settings ask for it. The player may resize the window; the picture follows the scaling rule.
    BuildModeList();
    ChooseDefaultMode();
    platform::SetWindowResizable(true);
    objects::SetWindowed(windowed);
    if (!windowed) SwitchDisplay(false, true);
    else platform::SetFitMode(Settings().Display.FullType, SoftwarePath());
    // The caption names the drawing path, so it follows the display device.
    platform::SetWindowTitle(WindowCaption());
    platform::StartupMark("display");
    // The interpreter with every command table, then the sprite pool it draws into.
    objects::CreateInterpreter();
    objects::CreateSprites();
    platform::StartupMark("interpreter and sprites");
    // Sound is optional: a missing codec or device is reported and the game runs silent.
    if (!objects::LoadCodec()) Report("Vorbis ACM が初期化できません");
    if (!objects::CreateSoundDevice()) Report("Direct Sound が使用できません");
    objects::CreateSoundBuffers();
    platform::StartupMark("sound");
    // The archives. A debug run reads loose files, so a missing script or picture archive is not reported.
    if (!objects::CreateArchives()) {
        Report("メモリが足りません\n");
        e.closing = true;
        return false;
    }
    // A game whose data lie loose (scr/, cg/, wav/ folders beside it) needs no archive of that kind.
    auto loose = [](const char* folder) { return platform::PathExists(folder); };
    if (!e.scrArc->Open("scr.dat", true) && !e.debugMode && !loose("scr"))
        Report("データファイルが読めません\n", "scr.dat");
    e.scrArc->AttachSecond("scr2.dat", true);
    if (!e.cgArc->Open("cg.dat", true) && !e.debugMode && !loose("cg")) Report("データファイルが読めません\n", "cg.dat");
    e.cgArc->AttachSecond("cg2.dat", true);
    // The sound archive beside the game, or else on the game disc the player picks.
    bool wavOpen = e.wavArc->Open("wav.dat", false);
    if (e.debugMode || wavOpen || loose("wav")) {
        e.wavArc->AttachSecond("wav2.dat", false);
    } else {
        std::string root = ChooseDrive();
        bool ok = !root.empty() && e.wavArc->Open((root + "image\\wav.dat").c_str(), false);
        if (!ok) {
            Report("データファイルが読めません\n", "wav.dat");
            e.closing = true;
            return false;
        }
        e.wavArc->AttachSecond((root + "image\\wav2.dat").c_str(), false);
    }
    platform::StartupMark("archives");
    // What the player has read so far, before the first script marks anything.
    objects::LoadReadRecord();
    // The opening script; a debug run may start without it.
    if (!objects::LoadFirstScript() && !e.debugMode) {
        Report("シナリオが初期化できません");
        e.closing = true;
        return false;
    }
    // A new run never starts in auto or skip mode.
    objects::AutoSkipOff();
    // The desktop must hold the scene in high colour.
    platform::DesktopMode d = platform::GetDesktopMode();
    if (d.width < 1024 || d.height < 600 || d.bitsPerPixel < 15) {
        Report("デスクトップを 1024 × 600 ハイカラー以上にして下さい");
        e.closing = true;
        closed_ = true;
        return false;
    }
    // Last the text fonts and the mouse cursor the settings ask for.
    BuildFonts();
    ApplyCursor();
    platform::StartupMark("fonts and cursor");
    return true;
}

std::string MainWindow::ChooseDrive() { return ChooseDriveDialog(platform::OpticalDrives()); }

void MainWindow::RunMainLoop() {
    EngineTable& e = Engine();
    while (!e.closing) {
        ProcessMessages();
        if (e.closing) break;
        if (!platform::AppActive() && !Settings().System.NoActive) {
            platform::SleepMs(100);
            continue;
        }
        if (!objects::Step()) {
            // A step fails by itself only for a fatal script error (its report shown); one that saw
            // the player close the window or the end of a headless run finds closing already set.
            if (!e.closing) {
                scriptError_ = true;
                platform::LogReport(Sj("スクリプトエラー"), Sj("スクリプトエラーで終了しました"));
            }
            e.closing = true;
            closed_ = true;
            break;
        }
        if (e.titleRequested) ResetToTitle();
    }
}

void MainWindow::RunIdle() {
    // A stopped start-up leaves the window open and idle until the player closes it. Headless runs
    // have nobody to close it, so they end here.
    if (platform::Headless() || !platform::HasMainWindow()) return;
    while (!closed_) {
        ProcessMessages();
        objects::Paint();
        platform::SleepMs(16);
    }
}

void MainWindow::ResetToTitle() {
    EngineTable& e = Engine();
    objects::DebugBranchModesOff();
    objects::SetPan(0);
    e.titleRequested = false;
    objects::AutoSkipOff();
    objects::RecordOnlyOff();
    objects::ClearFlagsAndLayerNames();
    objects::LoadFirstScript();
    objects::ClearTitleFlags();
    objects::ClearSpritesAndStopSounds();
    objects::DrawOneFrame();
    objects::SetCurrentScriptName("_Open");
}

void MainWindow::SaveOnExit() {
    SaveSettings(ProgramSettingsFile());
    objects::SaveReadRecord();
}

bool MainWindow::FormCloseQuery() {
    EngineTable& e = Engine();
    if (e.closing) return true;
    platform::MsgResult r = platform::MessageBox(Sj("本当に終了してもよろしいですか？"), Sj("確認"),
                                                 platform::MsgButtons::YesNo, platform::MsgIcon::Question, 1);
    if (r != platform::MsgResult::Yes) return false;
    SaveOnExit();
    e.closing = true;
    return true;
}

void MainWindow::HandleEvent(const platform::Event& ev) {
    EngineTable& e = Engine();
    using platform::Event;
    switch (ev.type) {
    case Event::Quit:
        if (ev.forced) {
            // headless stop or a termination signal: the normal end without the question
            if (!e.closing) {
                SaveOnExit();
                e.closing = true;
            }
            closed_ = true;
        } else if (FormCloseQuery()) {
            closed_ = true;
        }
        break;
    case Event::Deactivate:
        OnDeactivate();
        break;
    case Event::Activate:
        OnActivate();
        break;
    case Event::Paint:
        objects::Paint();
        break;
    case Event::RenderReset:
        objects::RenderReset();
        break;
    case Event::DropFile:
        if (e.debugMode) objects::DropFile(ev.text);
        break;
    default:
        InputOnEvent(ev);
        break;
    }
}

void MainWindow::ProcessMessages() {
    platform::Event ev;
    while (platform::PollEvent(&ev)) HandleEvent(ev);
    // A second copy that found the game running asks for this window; looked for a few times a
    // second, not at every frame.
    const uint32_t now = platform::TimeGetTime();
    if (now - lastRequestCheck_ >= 250u) {
        lastRequestCheck_ = now;
        if (platform::TakeLockRequest(kEngineMutexName)) {
            platform::LogVerbose("window: brought forward for another start of the game");
            platform::RaiseMainWindow();
        }
    }
}

void MainWindow::BuildFonts() { lumeno::BuildFonts(Settings().Font.Name, Settings().Font.Style); }

void MainWindow::ApplyCursor() {
    const auto& m = Settings().Mouse;
    if (m.Type != 0 && !m.Name.empty()) platform::SetCursorFromFile(m.Name);
    else platform::SetStandardCursor();
}

void MainWindow::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    EngineTable& e = Engine();
    // the desktop's mode first, whatever follows
    RestoreDesktop();
    objects::DestroyAll();
    e.processMessages = nullptr;
}

}  // namespace lumeno
