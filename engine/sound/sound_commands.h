#pragma once
// Music, effect and voice commands, the per-frame volume rules and the restore operations used when
// a scene is rebuilt from the state record or replayed from the backlog.
//
// Channels are sound-buffer slots: 0 music, 1 effects, 2 system sounds, 3 second effect loop,
// 4 adult-scene effect, 5-14 the ten voices.
#include <cstdint>
#include <functional>
#include <string>

class Interpreter;

namespace lumeno {
class GameState;
}

namespace lumeno::sound {

constexpr int kMusic = 0;
constexpr int kEffect = 1;
constexpr int kSystem = 2;
constexpr int kEffectLoop = 3;
constexpr int kAdult = 4;
constexpr int kVoice0 = 5;
constexpr int kVoiceCount = 10;
constexpr int kLoopEntries = 20;
constexpr int kVoiceListLimit = 63;  // bytes of a voice list

// What the voice and music commands need from the backlog and the extras, which will live in the
// game-flow folder above this one. Each is set by its owner; unset, it does nothing.
struct SoundHooks {
    // Adds a voice entry to the backlog.
    std::function<void(const char* voiceList)> backlogVoice;
    // The music registry of the extras marks a track as heard.
    std::function<void(const char* name)> musicHeard;
    // True while the scene has just been restored from the backlog (no wait or choice since).
    std::function<bool()> restoredFromBacklog;
};
SoundHooks& Hooks();

// Process-wide sound-command state (engine memory, not saved).
struct SoundState {
    struct LoopEntry {
        char name[64] = {};
        int32_t position = 0;
    };
    LoopEntry loops[kLoopEntries + 2];  // 1..20, then "NULL"
    bool loopMode = false;
    int32_t loopPosition = 0;
    int panFrames = 20;
    bool unitLimitReported = false;     // voice commands
    bool selUnitLimitReported = false;  // vo_sel
    bool silenced = false;              // channels 0-4 muted for an inactive window
};
SoundState& State();
// Empties the loop-point table (then fills it from the game configuration's defaults) and resets
// the modes.
void ResetSoundState();
// Loop position of a music name (case-insensitive), 0 when absent.
int32_t LoopPositionOf(const char* name);

// Registers every sound, movie, MIDI and date command and the per-frame sound service of the idle
// pump (call once at start-up).
void RegisterSoundCommands();
// Reads the game's sound tables and fills the loop-point table with their defaults. Call after the
// game configuration is loaded and before the settings are (the voice groups decide how many
// CharaVoice/CharaVolume pairs the settings file holds).
void InitSoundTables();

// The per-frame rules: channel servicing, loop-point restart, ducking and raising, and the silence
// of an inactive window.
void ServiceSound(bool active);

// Plays a voice list (names separated by ":", at most ten at once). `replay` marks a
// backlog replay (Log/Voice off plays nothing, and the debug voice check is not made).
void PlayVoice(Interpreter& cs, const char* voiceList, bool replay);


// Restoring from the state record (scene rebuild) and the backlog.
void RestoreMusic(Interpreter& cs, const char* name, bool loop);
void RestoreEffect(Interpreter& cs, int channel, const char* name, bool loop);
void RestoreVoice(Interpreter& cs, const char* voiceList);
// Restores music and the effect channels 1, 3 and 4 from their records (after a game is loaded). The
// music record holds only looping music, so it is restored looping.
void RestoreSoundsFromRecord(Interpreter& cs);

// Music start position in bytes: whole seconds x 176400, or with a decimal point seconds x 176400 as
// a real number, truncated.
int32_t StartPositionBytes(Interpreter& cs, const std::string& text);

}  // namespace lumeno::sound
