#include "engine/resources/game_file.h"

#include <algorithm>
#include <new>

#include "engine/resources/archive.h"
#include "engine/resources/file.h"

namespace lumeno {
namespace {

// Sizes the buffer and fills it from `read` (a loose file or the selected archive entry).
template <class Source>
GameFileRead Fill(Source& src, GameFileSource from, uint32_t maxSize, std::vector<uint8_t>* out) {
    GameFileRead r;
    r.source = from;
    r.size = src.GetSize();
    if (r.size > maxSize) {
        r.tooLarge = true;
        return r;
    }
    try {
        // a little room past the end, so a caller that pads the text (the script reader) does not
        // move it again
        out->reserve(size_t(r.size) + 16);
        out->resize(r.size);
    } catch (const std::bad_alloc&) {
        r.outOfMemory = true;
        return r;
    }
    size_t done = 0;
    while (done < r.size) {
        int32_t chunk = static_cast<int32_t>(std::min<size_t>(r.size - done, 1u << 30));
        int32_t got = src.Read(out->data() + done, chunk);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    out->resize(done);
    r.complete = done == r.size;
    return r;
}

}  // namespace

GameFileRead ReadArchiveFile(const char* path, Archive* arc, std::vector<uint8_t>* out, uint32_t maxSize) {
    out->clear();
    if (!path || !*path || !arc || !arc->Find(path)) return {};
    return Fill(*arc, GameFileSource::Archive, maxSize, out);
}

GameFileRead ReadGameFile(const char* path, Archive* arc, std::vector<uint8_t>* out, uint32_t maxSize) {
    out->clear();
    if (!path || !*path) return {};
    FileHandle f;
    if (f.Open(path, kOpenRead)) return Fill(f, GameFileSource::Loose, maxSize, out);
    return ReadArchiveFile(path, arc, out, maxSize);
}

bool GameFileExists(const char* path, Archive* arc) {
    {
        FileHandle f;
        if (f.Open(path, kOpenRead)) return true;
    }
    return arc && arc->Find(path);
}

}  // namespace lumeno
