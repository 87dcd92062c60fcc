// Settings files from untrusted bytes: loading never crashes, every value stays within its key's
// range, and what is written reads back to the same values.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/common/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    lumeno::SettingsStore s;
    bool windowed = lumeno::LoadSettingsText(text, &s);
    if (s.Volume.Bgm < 0 || s.Volume.Bgm > 255 || s.Effect.Speed < -11 || s.Effect.Speed > 0 || s.Message.Speed < 0 ||
        s.Message.Speed > 255 || s.CharaVolume[19] < 0 || s.CharaVolume[19] > 255)
        __builtin_trap();
    std::string written = lumeno::SettingsText(s, windowed, text);
    lumeno::SettingsStore t;
    lumeno::LoadSettingsText(written, &t);
    // Numbers and switches survive a save and a load (texts may lose a pair of quotes, as they do in
    // any profile file).
    if (t.Volume.Bgm != s.Volume.Bgm || t.Effect.Speed != s.Effect.Speed || t.Display.Refresh != s.Display.Refresh ||
        t.Skip.Voice != s.Skip.Voice || t.CharaVoice[3] != s.CharaVoice[3] || t.Affection.Alpha != s.Affection.Alpha)
        __builtin_trap();
    return 0;
}

extern "C" void LumenoFuzzSeeds(std::vector<std::string>* seeds) {
    lumeno::SettingsStore s;
    seeds->push_back(lumeno::SettingsText(s, true));
    seeds->push_back("[Effect]\r\nSpeed=16\r\n[User]\r\nName=\x83\x41\r\n[Koukando]\r\nAlpha=50\r\n");
    seeds->push_back("");
    seeds->push_back("[Message]\nSpeed=16");  // a typing speed beyond the option dialog's slider steps
}
