/*
 * Reads a packed archive: a 16-byte header whose first four bytes give the entry count, then a
 * table of 32-byte entries. Each entry holds a little-endian offset and size followed by a
 * fixed-width name, and the table is unscrambled with a key when one is given. Open loads and
 * checks the table. Find or SelectIndex then seeks to one entry and sets current_ and remaining_,
 * which Read consumes so that reads never pass the entry's end. A second archive can be attached:
 * Find tries it first, and current_ = -2 sends GetSize and Read to it.
 */
#include "engine/resources/archive.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/common/gameconfig.h"
#include "engine/resources/file.h"

namespace {

constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kEntrySize = 32;

uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Only ASCII letters are folded, so bytes of multibyte names compare exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares without regard to ASCII case and stops at the first difference or at the shared
// terminator, so Bg.PSD matches bg.psd but bg does not match bg2.
bool SameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (LowerAscii(*a) != LowerAscii(*b)) return false;
        if (!*a) return true;
    }
}

}  // namespace

Archive::Archive() = default;
Archive::~Archive() { Close(); }

bool Archive::Open(const char* path, bool scrambled) {
    // An empty key tells the other overload not to unscramble.
    if (!scrambled) return Open(path, std::span<const uint8_t>());
    std::vector<uint8_t> key = lumeno::ArchiveKey();
    return Open(path, std::span<const uint8_t>(key));
}

bool Archive::Open(const char* path, std::span<const uint8_t> key) {
    Close();
    file_ = std::make_unique<FileHandle>();
    if (!path || !file_->Open(path, kOpenRead)) {
        Close();
        return false;
    }
    const uint32_t fileSize = file_->GetSize();
    uint8_t header[kHeaderSize];
    // A file shorter than the header, or a short read, fails the open and leaves the archive
    // closed.
    if (fileSize < kHeaderSize || file_->Read(header, kHeaderSize) != static_cast<int32_t>(kHeaderSize)) {
        Close();
        return false;
    }
    const uint32_t count = U32(header);
    // The table must fit in the file; a larger count is a damaged archive.
    if (count > (fileSize - kHeaderSize) / kEntrySize) {
        Close();
        return false;
    }
    std::vector<uint8_t> table(static_cast<size_t>(count) * kEntrySize);
    if (!table.empty() &&
        file_->Read(table.data(), static_cast<int32_t>(table.size())) != static_cast<int32_t>(table.size())) {
        Close();
        return false;
    }
    // Only the table is unscrambled here; entry data is read as stored.
    if (!key.empty()) lumeno::XorScramble(table.data(), table.size(), key);
    entries_.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = table.data() + static_cast<size_t>(i) * kEntrySize;
        Entry& entry = entries_[i];
        entry.offset = U32(e);
        entry.size = U32(e + 4);
        // Names are copied at their full field width and terminated at kNameSize, so a name that
        // fills the field still ends.
        std::memcpy(entry.name, e + 8, kNameSize);
        entry.name[kNameSize] = '\0';
        // Compares size with the room left after offset, which cannot overflow: offset 900 with
        // size 200 in a 1,000-byte file is invalid.
        entry.valid = entry.offset <= fileSize && entry.size <= fileSize - entry.offset;
    }
    count_ = static_cast<int32_t>(count);
    current_ = -1;
    return true;
}

// Replaces any earlier second archive. The new one is kept even if its open fails; it then finds
// nothing, because Find returns false without a file.
bool Archive::AttachSecond(const char* path, bool scrambled) {
    second_ = std::make_unique<Archive>();
    return second_->Open(path, scrambled);
}

bool Archive::AttachSecond(const char* path, std::span<const uint8_t> key) {
    second_ = std::make_unique<Archive>();
    return second_->Open(path, key);
}

void Archive::Close() {
    // Closing drops the second archive as well, and Open begins with Close, so AttachSecond must
    // come after Open.
    second_.reset();
    file_.reset();
    entries_.clear();
    count_ = 0;
    current_ = -1;
    remaining_ = 0;
}

// The second archive wins when both hold a name. Only the part after the first backslash is
// matched, so bg\sky.bmp looks up sky.bmp, while a path without a backslash, or ending in one,
// finds nothing.
bool Archive::Find(const char* path) {
    if (!file_) return false;
    if (second_ && second_->Find(path)) {
        current_ = -2;
        return true;
    }
    current_ = -1;
    remaining_ = 0;
    if (!path) return false;
    const char* slash = std::strchr(path, '\\');
    if (!slash || !slash[1]) return false;
    const char* name = slash + 1;
    // A name longer than the field cannot match any entry.
    if (std::strlen(name) > static_cast<size_t>(kNameSize)) return false;
    for (int32_t i = 0; i < count_; ++i) {
        // Entries whose data lie outside the file are never read.
        if (entries_[i].valid && SameName(name, entries_[i].name)) return SelectEntry(i);
    }
    return false;
}

bool Archive::SelectIndex(int32_t index) {
    if (!file_) return false;
    return SelectEntry(index);
}

bool Archive::SelectEntry(int32_t index) {
    current_ = -1;
    remaining_ = 0;
    if (index < 0 || index >= count_ || !entries_[index].valid) return false;
    const Entry& e = entries_[index];
    // Offsets above INT32_MAX cannot be passed to Seek's signed argument.
    if (e.offset > static_cast<uint32_t>(INT32_MAX)) return false;
    if (!file_->Seek(static_cast<int32_t>(e.offset), kSeekBegin)) return false;
    current_ = index;
    remaining_ = e.size;
    return true;
}

uint32_t Archive::GetSize() {
    if (!file_) return 0;
    if (current_ == -2) return second_ ? second_->GetSize() : 0;
    if (current_ < 0 || current_ >= count_) return 0;
    return entries_[current_].size;
}

int32_t Archive::Read(void* buffer, int32_t count) {
    if (!file_ || !buffer || count <= 0) return 0;
    if (current_ == -2) return second_ ? second_->Read(buffer, count) : 0;
    if (current_ < 0) return 0;
    // Each read is capped at the bytes left in the entry, so once it is used up Read returns 0.
    int32_t want = static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(count), remaining_));
    int32_t got = file_->Read(buffer, want);
    remaining_ -= static_cast<uint32_t>(got);
    return got;
}

const char* Archive::GetName(int32_t index) const {
    if (index < 0 || index >= count_) return nullptr;
    return entries_[index].name;
}

// Both lookups return null only for an index outside the table; invalid entries are still
// returned.
const Archive::Entry* Archive::GetEntry(int32_t index) const {
    if (index < 0 || index >= count_) return nullptr;
    return &entries_[index];
}

// Reads a whole entry. It sizes out to the entry and reads in chunks of at most 1 GiB so each
// count fits in int32_t; a short read clears out and fails.
bool Archive::Read(const char* path, std::vector<uint8_t>* out) {
    if (!out) return false;
    out->clear();
    if (!Find(path)) return false;
    const uint32_t size = GetSize();
    out->resize(size);
    size_t done = 0;
    while (done < size) {
        int32_t chunk = static_cast<int32_t>(std::min<size_t>(size - done, 1u << 30));
        int32_t got = Read(out->data() + done, chunk);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    if (done != size) {
        out->clear();
        return false;
    }
    return true;
}
