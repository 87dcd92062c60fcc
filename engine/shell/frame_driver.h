#pragma once
// The engine's frame driver: the display device, the mixer service, the message window's icon bar
// and frame-rate text, the system input step of the waits, and what a return to the title or a new
// font set changes in the shell.
#include "engine/script/frame_driver.h"

namespace lumeno {

class ShellFrameDriver : public FrameDriver {
public:
    StepCode SystemInputStep(Interpreter& cs, bool inChoice) override;
    bool CaptureMode() override;

protected:
    void ServiceSound(bool active) override;
    void RefreshIconBar(int flag) override;
    void FrameRateText(const char* text, int x, int y) override;
    void Present() override;
    void OnTitleReturn(Interpreter& cs) override;
    void OnFontsChanged() override;
    void RepeatHeldInput() override;
};

// The driver the program installs at start-up (InstallInput).
ShellFrameDriver& EngineFrameDriver();

}  // namespace lumeno
