/*
 * Builds archives in the layout the header describes: a 16-byte head holding the entry count, a
 * 32-byte record per entry with offset, size and name, then each entry's data at the next 16-byte
 * boundary, zero-filled to a final multiple of 16. BuildArchive validates names and the 32-bit
 * size limit before BuildArchiveRaw lays out the bytes in memory, and WriteArchive hands them to
 * WriteWholeFile. WriteArchiveFromFiles computes the same offsets through LayOut from file sizes
 * alone. It writes the table first and streams each file into a platform temporary that is synced
 * and committed only when every size matched.
 */
#include "tools/lib/archive_writer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "engine/common/gameconfig.h"
#include "platform/file.h"

namespace lumeno::pack {

namespace {

// Overwrites four bytes little-endian starting at at; the vector must already be large enough.
void Put32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
    (*out)[at] = static_cast<uint8_t>(v);
    (*out)[at + 1] = static_cast<uint8_t>(v >> 8);
    (*out)[at + 2] = static_cast<uint8_t>(v >> 16);
    (*out)[at + 3] = static_cast<uint8_t>(v >> 24);
}

// Rounds up to a multiple of 16: 17 becomes 32, while 0 and 32 stay as they are.
size_t Align16(size_t n) { return (n + 15) & ~size_t(15); }

// Only ASCII letters change, so bytes of two-byte characters are left intact when names are
// compared for duplicates.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

bool ValidEntryName(std::string_view name, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (name.empty()) return fail("empty entry name");
    if (name.size() > kMaxEntryName) return fail("entry name longer than 23 bytes");
    // Names are Shift-JIS: the second byte of a two-byte character may be 0x5C (表, ソ, 能 ...) and
    // is no separator. Separators are looked for among the single-byte characters only.
    for (size_t i = 0; i < name.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(name[i]);
        // Lead-byte ranges of Shift-JIS; the byte after a lead byte is skipped unchecked as its
        // trail byte.
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            if (i + 1 >= name.size()) return fail("entry name ends inside a two-byte character");
            ++i;
            continue;
        }
        if (c == '/' || c == '\\' || c == 0) return fail("entry name contains a path separator");
    }
    // Without separators the name is one path component: only "." and ".." themselves lead elsewhere.
    if (name == "." || name == "..") return fail("entry name is \".\" or \"..\"");
    return true;
}

std::vector<uint8_t> BuildArchiveRaw(const std::vector<ArchiveInput>& entries, std::span<const uint8_t> key) {
    // Example: entries of 5 and 20 bytes give tableEnd 16 + 64 = 80; the first data spans 80 to
    // 85, the second Align16(85) = 96 to 116, and total is Align16(116) = 128.
    const size_t tableEnd = 16 + 32 * entries.size();
    size_t total = tableEnd;
    for (const auto& e : entries) total = Align16(total) + e.data.size();
    total = Align16(total);
    // Zero-filled, so the 12 bytes after the count, the alignment gaps, the tail and the unused
    // part of each name field need no writing.
    std::vector<uint8_t> out(total, 0);
    Put32(&out, 0, static_cast<uint32_t>(entries.size()));
    size_t pos = tableEnd;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        pos = Align16(pos);
        size_t at = 16 + 32 * i;
        Put32(&out, at, static_cast<uint32_t>(pos));
        Put32(&out, at + 4, static_cast<uint32_t>(e.data.size()));
        // At most 24 bytes are copied; a name of exactly 24 bytes fills the field with no
        // terminating zero.
        std::memcpy(&out[at + 8], e.name.data(), std::min<size_t>(e.name.size(), 24));
        if (!e.data.empty()) std::memcpy(&out[pos], e.data.data(), e.data.size());
        pos += e.data.size();
    }
    // Only the entry records are scrambled; the count in the first 16 bytes and the data stay
    // plain.
    if (!key.empty()) XorScramble(out.data() + 16, 32 * entries.size(), key);
    return out;
}

bool BuildArchive(const std::vector<ArchiveInput>& entries, std::span<const uint8_t> key, std::vector<uint8_t>* out,
                  std::string* error) {
    std::set<std::string> seen;
    // Counted in 64 bits, so a total beyond 4 GB is caught before BuildArchiveRaw cuts offsets to
    // 32 bits.
    uint64_t total = 16 + 32ull * entries.size();
    for (const auto& e : entries) {
        std::string why;
        if (!ValidEntryName(e.name, &why)) {
            if (error) *error = why + ": " + e.name;
            return false;
        }
        // "A.BMP" and "a.bmp" collide here because both lower to the same string.
        if (!seen.insert(Lower(e.name)).second) {
            if (error) *error = "entry name given twice: " + e.name;
            return false;
        }
        total = Align16(total) + e.data.size();
    }
    // Offsets and sizes are 32-bit.
    if (Align16(total) > 0xFFFFFFFFull) {
        if (error) *error = "archive larger than 4 GB";
        return false;
    }
    *out = BuildArchiveRaw(entries, key);
    return true;
}

namespace {

// Names checked as BuildArchive checks them; offsets laid out as BuildArchiveRaw lays them out.
bool LayOut(const std::vector<std::pair<std::string, uint64_t>>& entries, std::vector<uint64_t>* offsets,
            uint64_t* total, std::string* error) {
    std::set<std::string> seen;
    // Same checks and arithmetic as BuildArchive, but from sizes alone, recording each entry's
    // offset for the streamed writer.
    uint64_t pos = 16 + 32ull * entries.size();
    offsets->clear();
    for (const auto& [name, size] : entries) {
        std::string why;
        if (!ValidEntryName(name, &why)) {
            if (error) *error = why + ": " + name;
            return false;
        }
        if (!seen.insert(Lower(name)).second) {
            if (error) *error = "entry name given twice: " + name;
            return false;
        }
        pos = Align16(pos);
        offsets->push_back(pos);
        pos += size;
    }
    *total = Align16(pos);
    if (*total > 0xFFFFFFFFull) {
        if (error) *error = "archive larger than 4 GB";
        return false;
    }
    return true;
}

}  // namespace

bool WriteArchiveFromFiles(const std::string& path, const std::vector<ArchiveFile>& files,
                           std::span<const uint8_t> key, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::vector<std::pair<std::string, uint64_t>> sized;
    for (const auto& f : files) {
        std::error_code ec;
        // Sizes are taken before anything is written, because the table with every offset and size
        // goes first in the file.
        const uint64_t size = std::filesystem::file_size(f.path, ec);
        if (ec) return fail("cannot read " + f.path);
        sized.emplace_back(f.name, size);
    }
    std::vector<uint64_t> offsets;
    uint64_t total = 0;
    if (!LayOut(sized, &offsets, &total, error)) return false;

    std::vector<uint8_t> table(16 + 32 * files.size(), 0);
    Put32(&table, 0, static_cast<uint32_t>(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
        const size_t at = 16 + 32 * i;
        Put32(&table, at, static_cast<uint32_t>(offsets[i]));
        Put32(&table, at + 4, static_cast<uint32_t>(sized[i].second));
        std::memcpy(&table[at + 8], files[i].name.data(), std::min<size_t>(files[i].name.size(), 24));
    }
    if (!key.empty()) XorScramble(table.data() + 16, 32 * files.size(), key);

    // The temporary is made new (a leftover or a planted link under its name is removed, never
    // followed), as the engine writes its files.
    // An output that is a link is replaced, not written through (an extract into a folder of links).
    const std::string& target = path;
    const std::string temp = platform::TemporaryNameFor(target);
    platform::File out;
    if (!platform::OpenTemporary(target, &out)) return fail("cannot write " + path);
    auto abandon = [&](const std::string& why) {
        out.Close();
        platform::RemoveFile(temp);
        return fail(why);
    };
    static const uint8_t zeros[16] = {};
    uint64_t pos = 0;
    // pos advances even when the write fails, and a zero-length piece succeeds without calling
    // Write, which covers gaps of zero.
    auto put = [&](const uint8_t* p, size_t n) {
        pos += n;
        return n == 0 || out.Write(p, n) == n;
    };
    if (!put(table.data(), table.size())) return abandon("cannot write " + path);
    auto buffer = std::make_unique<uint8_t[]>(1 << 16);
    for (size_t i = 0; i < files.size(); ++i) {
        // The gap from the end of the previous entry up to the aligned offset is under 16 bytes,
        // which the zeros array covers; pos 85 and offset 96 write 11 zero bytes, and the first
        // entry's gap is 0.
        if (!put(zeros, size_t(offsets[i] - pos))) return abandon("cannot write " + path);
        platform::File in;
        if (!in.Open(files[i].path, platform::FileMode::Read)) return abandon("cannot read " + files[i].path);
        uint64_t copied = 0;
        size_t n;
        bool written = true;
        while (written && (n = in.Read(buffer.get(), 1 << 16)) > 0) {
            copied += n;
            // Once more bytes arrive than the recorded size, writing stops and written turns
            // false.
            written = copied <= sized[i].second && put(buffer.get(), n);
        }
        in.Close();
        // With copied still within the size, a false written means the output write failed; a file
        // that grew or shrank falls through to the changed-while-read error.
        if (!written && copied <= sized[i].second) return abandon("cannot write " + path);
        if (copied != sized[i].second) return abandon("cannot read " + files[i].path + " (it changed while read)");
    }
    if (!put(zeros, size_t(total - pos))) return abandon("cannot write " + path);
    // Data is flushed to disk before the temporary is committed over the target.
    const bool synced = out.Sync();
    out.Close();
    if (!synced || !platform::CommitTemporary(target)) {
        platform::RemoveFile(temp);
        return fail("cannot write " + path);
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
    out->clear();
    // Only regular files: a FIFO or a device under an input's name would block or never end.
    platform::File f;
    if (!f.Open(path, platform::FileMode::Read)) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = f.Read(buf, sizeof buf)) > 0) out->insert(out->end(), buf, buf + n);
    return true;
}

bool WriteWholeFile(const std::string& path, std::span<const uint8_t> data) {
    // As the archive above: a new temporary, flushed, renamed over the output (a link is replaced).
    static const uint8_t none = 0;
    // An empty span may hold a null pointer, so a pointer to a static byte is passed with size 0
    // instead.
    if (platform::WriteTemporary(path, data.empty() ? &none : data.data(), data.size()) &&
        platform::CommitTemporary(path))
        return true;
    platform::RemoveFile(platform::TemporaryNameFor(path));
    return false;
}

bool WriteArchive(const std::string& path, const std::vector<ArchiveInput>& entries, std::span<const uint8_t> key,
                  std::string* error) {
    std::vector<uint8_t> bytes;
    // The whole archive is built in memory first; WriteArchiveFromFiles is the variant whose
    // memory stays small.
    if (!BuildArchive(entries, key, &bytes, error)) return false;
    if (!WriteWholeFile(path, bytes)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace lumeno::pack
