// Random scripts through the loader and a bounded number of steps, with waits made instant. Every
// error the script gets carries its message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/records/state_record.h"
#include "engine/resources/system_error.h"
#include "engine/script/frame_driver.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "fuzz/oracles.h"
#include "platform/file.h"
#include "platform/files.h"
#include "platform/host.h"

namespace {

// Frames present nothing and take no time.
struct NoPresent : lumeno::FrameDriver {
protected:
    // The empty body leaves each frame with nothing to show; Setup installs this driver for the
    // whole process.
    void Present() override {}
};

// Runs its body once per process. Every later relative path, such as scr/f.scr, resolves inside
// the fresh temporary folder it enters.
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string dir = lumeno::platform::MakeTempFolder("/tmp/lumeno-fuzz-script-XXXXXX");
    // Without the folder, the scripts written below would land in the caller's directory, so the
    // run stops here.
    if (dir.empty() || !lumeno::platform::ChangeDirectory(dir)) std::abort();
    lumeno::platform::MakeFolder("scr");
    lumeno::platform::HostOptions opt;
    opt.headless = true;
    lumeno::platform::InitHost(opt);
    auto& h = lumeno::Hooks();
    // The dialog and system-error paths both pass their text to CheckReportText, so a message-less
    // error from either one fails the run.
    h.errorDialog = [](const std::string&, const std::string& memo) { lumeno::fuzz::CheckReportText(memo); };
    lumeno::SetSystemErrorSink([](int, const std::string& text) { lumeno::fuzz::CheckReportText(text); });
    // Static, so the pointer handed to SetFrameDriver stays valid for every input.
    static NoPresent driver;
    lumeno::SetFrameDriver(&driver);
    h.instantWaits = true;
    // A second script for "change" to reach.
    FILE* f = std::fopen("scr/other.scr", "wb");
    std::fputs("NA=1 goto x\r\n@x", f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    FILE* f = std::fopen("scr/f.scr", "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    static lumeno::GameState state;
    // The record is static and reused, so Create runs before each script.
    state.Create();
    // A previous script may have left these requests set; clearing them keeps them from cutting
    // short the next input's run.
    lumeno::Engine().titleRequested = false;
    lumeno::Engine().closing = false;
    Interpreter cs;
    // The loader is given the backslash form of the file written above; a refused script ends the
    // input.
    if (!cs.Load("scr\\f.scr", &state, 1)) return 0;
    // At most 200 steps. With instant waits, a script that loops forever still finishes quickly.
    for (int i = 0; i < 200; ++i)
        if (!cs.Step()) break;
    return 0;
}

extern "C" void LumenoFuzzSeeds(std::vector<std::string>* seeds) {
    seeds->push_back("NA=1 F3+=A*2 [F3=2&A!0]{ B=1 break }\r\n; c\r\n@l random 5 param_calc wait 0.5 sleep 1,5\r\n");
    seeds->push_back("Ndefine \x88\xa4 F9 \x88\xa4=3 [\x88\xa4=3]{ goto end }\r\n@end change other title");
    seeds->push_back("N\"q w\" bg1 a vo_sel 3 vo x\tvox y timer_reset timer_get timer_wait 1 all_wait flag_update flag_load 0");
    // Unbalanced braces and control bytes reach the loader's error paths.
    seeds->push_back("X\x01\x02\x03[F1<=2|F2>=1]{\r\n}\r\n}\r\n{");
}
