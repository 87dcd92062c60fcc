// The sound tables of the game configuration and the date-text format.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "engine/common/gameconfig.h"
#include "engine/scene/misc_commands.h"
#include "engine/sound/sound_commands.h"
#include "engine/sound/sound_tables.h"

// One input serves as configuration text, position text and date format at once. The tables are
// built from the configuration just loaded, and the sound state is reset before the lookups.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    lumeno::GameCfg().LoadFromText(text);
    lumeno::sound::LoadSoundTables();
    lumeno::sound::ResetSoundState();
    // The empty name and "NULL" reach the lookups' edge cases.
    for (const char* name : {"hiy0001", "ab", "", "NULL", "bgm01"}) {
        lumeno::sound::VoiceGroupOf(name);
        lumeno::sound::LoopPositionOf(name);
    }
    int pos = 0;
    lumeno::sound::ParsePosition(text, &pos);
    // Zero-initialised, so only the year and day below differ from zero.
    std::tm t{};
    t.tm_year = 126;
    t.tm_mday = 31;
    lumeno::misc::DateText(text, t);
    // The configuration is shared across inputs, so it is emptied before the next one.
    lumeno::GameCfg().Clear();
    return 0;
}

extern "C" void LumenoFuzzSeeds(std::vector<std::string>* seeds) {
    seeds->push_back("VoiceGroup0 = A | HIY SOR | hiy1 hiy2\nVoiceGroup1 = B |\nLoopPoint1 = bgm01 0x2B110\n");
    seeds->push_back("GuideVoice0 = a - b\nTitleCalls = wav\\t1.wav wav\\t2.wav\nLoopPoint20 = x 12\n");
    // A date format for DateText; the lone trailing % reaches the end-of-text case.
    seeds->push_back("%y\x94\x4e%m\x8c\x8e%d\x93\xfa %h:%n:%s %q%");
}
