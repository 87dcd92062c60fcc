#pragma once
// The files an updater carries. They are appended to the updater program after its own image:
//
//   [file data ...][index][trailer]
//   index:   u32 count, then per file: u16 name length, name, u64 offset (from the data start), u64 size,
//            32 bytes SHA-256 of the file's data;
//            then u16 length + edition name, u16 length + engine file name (both UTF-8, may be empty;
//            the engine name must be a plain file name)
//   trailer: u64 data start (absolute), u64 index size, 8 bytes magic "LMUPDAT2"   (little-endian)
//
// Only the index is read up front; the file data is streamed from the program file when verified and
// when written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "updater/sha256.h"

namespace lumeno::updater {

inline constexpr char kPayloadMagic[8] = {'L', 'M', 'U', 'P', 'D', 'A', 'T', '2'};
inline constexpr size_t kPayloadTrailerSize = 24;

struct PayloadEntry {
    std::string name;     // "EXE_DATA" ... "EXE_DATA4"
    uint64_t offset = 0;  // from the start of the data area
    uint64_t size = 0;
    Digest sha256{};  // of the file's data
};

struct PayloadIndex {
    std::vector<PayloadEntry> entries;
    std::string edition;     // edition name shown in the title line ("" = the build's default)
    std::string engineName;  // installed name of the engine program ("" = the build's default)
};

// A name that stays inside the folder it is joined to: no separators, not "." or "..".
bool IsPlainFileName(std::string_view name, bool allowEmpty = false);

// Index bytes <-> index. Decoding checks every length against the bytes it has; false on any damage.
std::string EncodePayloadIndex(const PayloadIndex& index);
bool DecodePayloadIndex(std::string_view bytes, PayloadIndex* index);

// The index and trailer that follow the data area, which starts at `dataStart` in the program file.
std::string PayloadTail(const PayloadIndex& index, uint64_t dataStart);

// A whole payload (data, index, trailer) for files given in order, to append to a program of
// `programSize` bytes.
struct PayloadFile {
    std::string name;
    std::string data;
};
std::string BuildPayload(const std::vector<PayloadFile>& files, const std::string& edition,
                         const std::string& engineName, uint64_t programSize);

// The payload of an updater program file, read from its trailer.
class Payload {
public:
    Payload() = default;
    ~Payload();
    Payload(const Payload&) = delete;
    Payload& operator=(const Payload&) = delete;

    // False when the file cannot be read or carries no valid payload (then it carries nothing).
    bool Open(const std::string& programPath);
    void Close();
    // Where the program's own image ends (the data start); 0 when nothing is open.
    uint64_t DataStart() const { return dataStart_; }

    const PayloadIndex& Index() const { return index_; }
    const PayloadEntry* Find(std::string_view name) const;
    // Reads up to `count` bytes of an entry from `pos`; fewer when the entry claims more than the
    // data area holds (a damaged payload) or the read fails.
    size_t Read(const PayloadEntry& entry, uint64_t pos, void* buffer, size_t count) const;
    // Whether the entry's whole data is there and has the digest its index records.
    bool Verify(const PayloadEntry& entry) const;

private:
    platform::File file_;
    uint64_t dataStart_ = 0;
    uint64_t dataSize_ = 0;  // bytes between the data start and the index
    PayloadIndex index_;
};

}  // namespace lumeno::updater
