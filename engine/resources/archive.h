#pragma once
// Archive: reader of one data archive ("scr.dat", "cg.dat", "wav.dat") with an optional second
// archive whose entries take precedence. Layout: u32 count, 12 reserved bytes, count entries of
// { u32 offset, u32 size, char name[24] } (optionally XOR-scrambled with the game's key), then the
// data blocks. The table is checked when it is opened: a short header or table, or a count the file
// cannot hold, refuses the archive; entries whose data lie outside the file are never found or read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class FileHandle;

class Archive {
public:
    static constexpr int kNameSize = 24;  // stored name field; 23 characters plus a zero are safe

    struct Entry {
        uint32_t offset = 0;
        uint32_t size = 0;
        char name[kNameSize + 1] = {};  // always zero-terminated, even for a full 24-byte field
        bool valid = false;             // false when the data lie outside the file
    };

    Archive();
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Scrambled tables use the game's key (lumeno::ArchiveKey(), "game.cfg" or the built-in one).
    bool Open(const char* path, bool scrambled);
    // The same with an explicit key (tools, tests); an empty key means a plain table.
    bool Open(const char* path, std::span<const uint8_t> key);
    bool AttachSecond(const char* path, bool scrambled);
    bool AttachSecond(const char* path, std::span<const uint8_t> key);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // Selects the entry named by a path such as "scr\\_Open.scr" (the part after the first backslash,
    // compared without regard to ASCII letter case); the second archive is asked first.
    bool Find(const char* path);
    bool SelectIndex(int32_t index);
    // Size of the selected entry; 0 when nothing is selected.
    uint32_t GetSize();
    // Reads from the selected entry at the current position (never past the entry's end); 0 when
    // nothing is selected.
    int32_t Read(void* buffer, int32_t count);
    int32_t GetCount() const { return count_; }
    // The entry's name, or null for an index outside the table.
    const char* GetName(int32_t index) const;
    const Entry* GetEntry(int32_t index) const;
    Archive* Second() const { return second_.get(); }

    // Convenience for loaders: the whole data of the entry named by the path (second archive first).
    // False when it is not found or cannot be read completely.
    bool Read(const char* path, std::vector<uint8_t>* out);
    bool Contains(const char* path) { return Find(path); }

private:
    bool SelectEntry(int32_t index);

    std::unique_ptr<FileHandle> file_;
    int32_t count_ = 0;
    int32_t current_ = -1;  // -1 none, -2 selected in the second archive
    std::vector<Entry> entries_;
    std::unique_ptr<Archive> second_;
    uint32_t remaining_ = 0;  // bytes left in the selected entry
};
