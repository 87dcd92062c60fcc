/*
 * ReadGameFile tries the loose file through FileHandle and then falls back to the archive through
 * ReadArchiveFile. Both paths share Fill, which needs only GetSize and Read from its source. Fill
 * checks the size against the limit, optionally reads up to 64 head bytes for the check, then
 * allocates and reads the rest in chunks. For the archive path, Find must select the entry first
 * so that Fill's reads come from that entry.
 */
#include "engine/resources/game_file.h"

#include <algorithm>
#include <new>

#include "engine/resources/archive.h"
#include "engine/resources/file.h"

namespace lumeno {
namespace {

// Sizes the buffer and fills it from `read` (a loose file or the selected archive entry).
template <class Source>
GameFileRead Fill(Source& src, GameFileSource from, uint32_t maxSize, std::vector<uint8_t>* out, HeadCheck check) {
    GameFileRead r;
    r.source = from;
    r.size = src.GetSize();
    if (r.size > maxSize) {
        r.tooLarge = true;
        return r;
    }
    uint8_t head[64];
    size_t headBytes = 0;
    if (check) {
        // The head is read before any allocation, so a refused file costs no buffer: a size of 10
        // reads 10 bytes, a size of 1000 reads 64.
        int32_t got = src.Read(head, static_cast<int32_t>(std::min<uint32_t>(r.size, sizeof head)));
        headBytes = got > 0 ? size_t(got) : 0;
        if (!check(from, head, headBytes, r.size)) {
            r.refused = true;
            return r;
        }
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
    // The head bytes are already consumed from the source, so they go to the front and reading
    // continues after them.
    std::copy(head, head + headBytes, out->data());
    size_t done = headBytes;
    while (done < r.size) {
        // Chunks are capped at 2^30 so the count fits int32; a 3 GiB file takes three reads.
        int32_t chunk = static_cast<int32_t>(std::min<size_t>(r.size - done, 1u << 30));
        int32_t got = src.Read(out->data() + done, chunk);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    // A short read leaves out holding only the bytes obtained, and complete is false.
    out->resize(done);
    r.complete = done == r.size;
    return r;
}

}  // namespace

GameFileRead ReadArchiveFile(const char* path, Archive* arc, std::vector<uint8_t>* out, uint32_t maxSize,
                             HeadCheck check) {
    out->clear();
    // An absent or unfound path returns the default result, whose source is None.
    if (!path || !*path || !arc || !arc->Find(path)) return {};
    return Fill(*arc, GameFileSource::Archive, maxSize, out, check);
}

GameFileRead ReadGameFile(const char* path, Archive* arc, std::vector<uint8_t>* out, uint32_t maxSize,
                          HeadCheck check) {
    out->clear();
    if (!path || !*path) return {};
    FileHandle f;
    // An opened loose file always wins; if its read then falls short, the archive is not tried.
    if (f.Open(path, kOpenRead)) return Fill(f, GameFileSource::Loose, maxSize, out, check);
    return ReadArchiveFile(path, arc, out, maxSize, check);
}

bool GameFileExists(const char* path, Archive* arc) {
    {
        FileHandle f;
        if (f.Open(path, kOpenRead)) return true;
    }
    return arc && arc->Find(path);
}

}  // namespace lumeno
