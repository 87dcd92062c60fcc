#pragma once
// The one way the engine reads a game file by name: the loose file in the game folder first (so a
// patched or unpacked file wins), else the archive, whose second archive is asked before itself.
// Callers keep their own error numbers; the result says which step failed.
#include <cstddef>
#include <cstdint>
#include <vector>

class Archive;

namespace lumeno {

enum class GameFileSource { None, Loose, Archive };

struct GameFileRead {
    GameFileSource source = GameFileSource::None;  // None: neither a loose file nor an archive entry
    uint32_t size = 0;                             // the size the file or entry declares
    bool outOfMemory = false;                      // no buffer for `size` bytes; nothing was read
    bool tooLarge = false;                         // `size` is over the caller's limit; nothing was read
    bool complete = false;                         // all `size` bytes were read
    bool refused = false;                          // the head check said no; only the head was read
};

// A look at a file's first bytes (up to 64) and its declared size before the rest is read; false
// refuses the file.
using HeadCheck = bool (*)(GameFileSource from, const uint8_t* head, size_t n, uint32_t size);

// Reads the file named by a Windows-style path ("wav\\bgm01.wav"). `arc` may be null (no archive).
// `out` holds what was read, which is less than `size` when the read fell short.
GameFileRead ReadGameFile(const char* path, Archive* arc, std::vector<uint8_t>* out, uint32_t maxSize = UINT32_MAX,
                          HeadCheck check = nullptr);
// Only the archive step of ReadGameFile.
GameFileRead ReadArchiveFile(const char* path, Archive* arc, std::vector<uint8_t>* out, uint32_t maxSize = UINT32_MAX,
                             HeadCheck check = nullptr);
// Whether ReadGameFile would find something, without reading it.
bool GameFileExists(const char* path, Archive* arc);

}  // namespace lumeno
