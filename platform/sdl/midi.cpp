// MIDI rendering over FluidSynth.
#include "platform/midi.h"

#include <dlfcn.h>
#include <malloc.h>
#include <fluidsynth.h>
#include <sys/stat.h>

namespace lumeno::platform {

namespace {

// True only for an existing regular file; an empty path is rejected before stat is called.
bool IsFile(const std::string& p) {
    struct stat st;
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Log handler that drops every message; Open installs it for all log levels.
void Quiet(int, const char*, void*) {}

// FluidSynth is loaded when first needed (programs that never play MIDI do not depend on it).
#define LUMENO_FS_FUNCS(X) \
    X(new_fluid_settings) \
    X(delete_fluid_settings) \
    X(fluid_settings_setnum) \
    X(fluid_settings_setstr) \
    X(fluid_settings_setint) \
    X(new_fluid_synth) \
    X(delete_fluid_synth) \
    X(fluid_synth_sfload) \
    X(fluid_synth_system_reset) \
    X(fluid_synth_write_s16) \
    X(new_fluid_player) \
    X(delete_fluid_player) \
    X(fluid_player_add_mem) \
    X(fluid_player_play) \
    X(fluid_player_stop) \
    X(fluid_player_get_status) \
    X(fluid_is_soundfont) \
    X(fluid_set_log_function)

// Holds one pointer per FluidSynth function, each typed from its declaration through
// LUMENO_FS_FUNCS; ok is true only when every one was found.
struct FsApi {
#define LUMENO_FS_DECLARE(f) decltype(&::f) f = nullptr;
    LUMENO_FS_FUNCS(LUMENO_FS_DECLARE)
#undef LUMENO_FS_DECLARE
    bool ok = false;
};

const FsApi& Fs() {
    // Built once, on the first call. When neither library name loads, every pointer stays null and
    // ok stays false, and later calls get the same result without trying again.
    static FsApi api = [] {
        FsApi a;
        void* lib = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!lib) lib = dlopen("libfluidsynth.so", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return a;
        // The library loads soundfont samples in parallel through OpenMP, whose worker threads then
        // stay for the rest of the run; loading on the calling thread starts none.
        using SetThreads = void (*)(int);
        if (auto set = reinterpret_cast<SetThreads>(dlsym(lib, "omp_set_num_threads"))) set(1);
        bool all = true;
#define LUMENO_FS_LOAD(f)                                            \
    a.f = reinterpret_cast<decltype(a.f)>(dlsym(lib, #f));           \
    if (!a.f) all = false;
        // A single missing symbol clears ok, so callers check Fs().ok before using any pointer.
        LUMENO_FS_FUNCS(LUMENO_FS_LOAD)
#undef LUMENO_FS_LOAD
        a.ok = all;
        return a;
    }();
    return api;
}

}  // namespace

// Tries the configured path first, then a fixed list of common system soundfont locations; an
// empty string means none was found.
std::string FindSoundFont(const std::string& configured) {
    if (IsFile(configured)) return configured;
    for (const char* p : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                          "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/soundfonts/default.sf2"})
        if (IsFile(p)) return p;
    return {};
}

struct MidiRenderer::Impl {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    std::string fontPath;
    int rate = 0;
    // True when no song is playing. StopPlayer sets it, as does Render when it sees the song end
    // or fail; only a successful Open clears it.
    bool finished = true;
    // Holds the song bytes that the player is given in Open.
    std::vector<uint8_t> song;

    void StopPlayer() {
        if (player) {
            Fs().fluid_player_stop(player);
            Fs().delete_fluid_player(player);
            player = nullptr;
        }
        finished = true;
    }
    // Frees the player, then the synth, then the settings, and forgets the font, so the next Open
    // builds a new synth.
    void Release() {
        StopPlayer();
        if (synth) {
            Fs().delete_fluid_synth(synth);
            malloc_trim(0);  // the soundfont's samples go back to the system, not just to the heap
        }
        synth = nullptr;
        if (settings) Fs().delete_fluid_settings(settings);
        settings = nullptr;
        fontPath.clear();
    }
    ~Impl() { Release(); }
};

MidiRenderer::MidiRenderer() : impl_(std::make_unique<Impl>()) {}
MidiRenderer::~MidiRenderer() = default;

bool MidiRenderer::Open(const std::string& soundFont, const std::vector<uint8_t>& midi, int rate,
                        std::string* error) {
    Impl& m = *impl_;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        m.StopPlayer();
        return false;
    };
    // Any song still playing is stopped, but the synth is kept so it can be reused below.
    m.StopPlayer();
    if (!Fs().ok) return fail("cannot load the FluidSynth library");
    // Fourteen bytes is a complete MIDI header chunk: the MThd tag, its length, the format, the
    // track count and the division.
    if (midi.size() < 14 || std::string(midi.begin(), midi.begin() + 4) != "MThd") return fail("not a MIDI file");
    if (!Fs().fluid_is_soundfont(soundFont.c_str())) return fail("no General MIDI soundfont: " + soundFont);
    // Loading a soundfont is costly, so the synth is rebuilt only when there is none or the font
    // or sample rate differs; otherwise a system reset clears the previous song's notes and
    // controllers.
    if (!m.synth || m.fontPath != soundFont || m.rate != rate) {
        m.Release();
        for (int level = 0; level < LAST_LOG_LEVEL; ++level) Fs().fluid_set_log_function(level, Quiet, nullptr);
        m.settings = Fs().new_fluid_settings();
        if (!m.settings) return fail("cannot create the synthesizer settings");
        Fs().fluid_settings_setnum(m.settings, "synth.sample-rate", rate);
        // Timing follows rendered samples, so the song advances only as Render produces frames.
        Fs().fluid_settings_setstr(m.settings, "player.timing-source", "sample");
        Fs().fluid_settings_setint(m.settings, "synth.lock-memory", 0);
        // The library's default gain leaves a General MIDI song far below recorded music.
        Fs().fluid_settings_setnum(m.settings, "synth.gain", 0.8);
        Fs().fluid_settings_setint(m.settings, "synth.cpu-cores", 1);
        m.synth = Fs().new_fluid_synth(m.settings);
        if (!m.synth) return fail("cannot create the synthesizer");
        // A soundfont failure releases the synth and settings, so the next Open sees no synth and
        // builds a fresh one.
        if (Fs().fluid_synth_sfload(m.synth, soundFont.c_str(), 1) == FLUID_FAILED) {
            m.Release();
            return fail("cannot load the soundfont: " + soundFont);
        }
        m.fontPath = soundFont;
        m.rate = rate;
    } else {
        Fs().fluid_synth_system_reset(m.synth);
    }
    m.song = midi;
    m.player = Fs().new_fluid_player(m.synth);
    if (!m.player) return fail("cannot create the MIDI player");
    if (Fs().fluid_player_add_mem(m.player, m.song.data(), m.song.size()) != FLUID_OK ||
        Fs().fluid_player_play(m.player) != FLUID_OK)
        return fail("cannot read the MIDI file");
    m.finished = false;
    return true;
}

void MidiRenderer::Close() { impl_->Release(); }
bool MidiRenderer::IsOpen() const { return impl_->player != nullptr; }
bool MidiRenderer::Finished() const { return impl_->finished; }

// out receives interleaved stereo, left then right for each frame, so it must hold frames times
// two samples. Returns the number of frames written, or 0 once the song has ended, has failed or
// was never opened.
int MidiRenderer::Render(int16_t* out, int frames) {
    Impl& m = *impl_;
    if (!m.player || m.finished || frames <= 0) return 0;
    if (Fs().fluid_player_get_status(m.player) != FLUID_PLAYER_PLAYING) {
        m.finished = true;
        return 0;
    }
    // Left samples go to even positions and right samples to odd ones, each channel stepping by
    // two.
    if (Fs().fluid_synth_write_s16(m.synth, frames, out, 0, 2, out, 1, 2) != FLUID_OK) {
        m.finished = true;
        return 0;
    }
    return frames;
}

}  // namespace lumeno::platform
