#pragma once
// Archive writer shared by lumeno-pack, the demo build and the tests. Produces the layout Archive
// reads: u32 count, 12 zero bytes, count entries of { u32 offset, u32 size, char name[24] } (the
// table optionally XOR-scrambled with a key), then the data blocks, each starting on a 16-byte
// boundary (filler bytes are zero).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumeno::pack {

struct ArchiveInput {
    std::string name;  // entry name as stored (CP932), without folder
    std::vector<uint8_t> data;
};

constexpr size_t kMaxEntryName = 23;  // 24-byte field with room for the terminating zero

// False (with the reason) for a name that is empty, longer than 23 bytes, contains "/", "\\" or a
// zero byte, or is or contains "..".
bool ValidEntryName(std::string_view name, std::string* why = nullptr);

// Checked: every name valid and no name twice (compared without regard to ASCII case). An empty key
// writes a plain table.
bool BuildArchive(const std::vector<ArchiveInput>& entries, std::span<const uint8_t> key,
                  std::vector<uint8_t>* out, std::string* error = nullptr);
// Unchecked layout for test fixtures (names are cut at 24 bytes, nothing else is refused).
std::vector<uint8_t> BuildArchiveRaw(const std::vector<ArchiveInput>& entries, std::span<const uint8_t> key);

// BuildArchive and write the result (through a temporary file renamed into place).
bool WriteArchive(const std::string& path, const std::vector<ArchiveInput>& entries, std::span<const uint8_t> key,
                  std::string* error = nullptr);

// An entry whose data is a file on disk.
struct ArchiveFile {
    std::string name;  // entry name as stored (CP932), without folder
    std::string path;
};

// The same archive as WriteArchive, written from files a piece at a time, so memory stays small
// whatever their size. A file that cannot be read, or changes its size meanwhile, fails the whole
// archive (the temporary file is removed).
bool WriteArchiveFromFiles(const std::string& path, const std::vector<ArchiveFile>& files,
                           std::span<const uint8_t> key, std::string* error = nullptr);

// Whole-file helpers for the tools and tests.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out);
bool WriteWholeFile(const std::string& path, std::span<const uint8_t> data);

}  // namespace lumeno::pack
