#pragma once
// Game content of the sound commands: voice groups (display name, file-name prefixes, sample
// voices), guide voices, title calls and default loop points. Read once at start-up from the game
// configuration ("game.cfg", see docs/game-config.md); an absent table is an empty one.
// Depends only on engine/common so that the screens of other folders can read it too.
#include <string>
#include <vector>

namespace lumeno::sound {

struct VoiceGroup {
    std::string name;                   // display name, CP932
    std::vector<std::string> prefixes;  // three-letter file-name prefixes (case-insensitive)
    std::string samples[2];             // sample voice names ("wav\%s.wav")
};

struct LoopPointDefault {
    int entry = 0;  // 1..20
    std::string name;
    int position = 0;  // bytes
};

struct SoundTables {
    std::vector<VoiceGroup> groups;                      // at most 20
    std::vector<std::vector<std::string>> guideVoices;   // [guide character][button] -> name ("" none)
    std::vector<std::string> titleCalls;                 // voice file paths, in group order
    std::vector<LoopPointDefault> loopPoints;
};

SoundTables& Tables();

// Reads the tables from the game configuration (GameCfg()) and sets Settings().charaCount to the
// number of voice groups. Call after the game configuration and before the settings are loaded.
void LoadSoundTables();

// The voice group of a file name (index into Tables().groups), or -1 when the table is empty.
int VoiceGroupOf(const char* fileName);

// Parses a position written in decimal or, after "0x", in hexadecimal; false when malformed.
bool ParsePosition(const std::string& text, int* out);

}  // namespace lumeno::sound
