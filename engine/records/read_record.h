#pragma once
// The already-read record: per script, the byte positions of its read-tracking units (one per voice
// command) and a read mark each. Kept for the whole run and stored in "SaveXXX.dat".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ReadRecord {
public:
    static constexpr int kMaxEntries = 1000;
    static constexpr int kMaxUnits = 4096;

    ReadRecord();
    ~ReadRecord();

    // Finds the entry (adding it when missing, then false); true when the unit is marked read;
    // otherwise marks it when asked and returns false. Units outside 0..4095 are never read.
    bool isRead(const std::string& name, int unit, bool mark);
    // Byte position of the unit; 1 when the entry or the position is missing.
    int32_t unitPosition(const std::string& name, int unit);
    // Unit registered at the position: the first match; 0 when a free slot comes first or the entry
    // was missing (it is added); -1 when the table is full without a match; -2 without a table.
    int32_t unitOfPosition(const std::string& name, int32_t position);
    bool addEntry(const std::string& name);
    bool resetUnits(const std::string& name);
    bool registerUnit(const std::string& name, int unit, int32_t position);

    bool save(const std::string& fileName);
    bool load(const std::string& fileName);
    // The file body as save writes it (used by save and by tests).
    std::vector<unsigned char> Serialize() const;
    // Replaces the contents from a file body, as load does.
    void Deserialize(const unsigned char* data, size_t size);

    int entryCount() const { return entryCount_; }
    // Whether a mark, a script or a unit was added since the last load or save.
    bool changed() const { return changed_; }
    int unitCount(const std::string& name);
    void Clear();

private:
    struct ReadEntry {
        std::string name;
        bool named = false;
        std::unique_ptr<int32_t[]> unitPos;
        std::unique_ptr<uint8_t[]> readFlags;
        int32_t unitCount = 0;
        // Length of the leading run of positions that never decrease and are not free (-1): a
        // script's units are registered in text order, so look-ups search it by halves.
        int32_t sortedUnits = 0;
    };
    ReadEntry* Lookup(const std::string& name);
    ReadEntry* LookupOrAdd(const std::string& name);

    std::vector<ReadEntry> entries_;
    int entryCount_ = 0;
    int cursor_ = 0;
    bool changed_ = false;
    bool fullTold_ = false;
};

namespace lumeno {
// Auto and skip modes of reading. Not saved. Turning them on or off runs the hook the shell sets
// (page-end icon release, menu captions).
struct ReadModes {
    bool autoMode = false;
    bool skipMode = false;
    // Up to the menus, which sit above the records: called after a change with which mode (true =
    // auto) and its new value: the page-end icon and the menu captions.
    std::function<void(bool autoSide, bool on)> onChange;
};
ReadModes& Modes();
void setAutoMode(bool on);
void setSkipMode(bool on);
inline bool autoMode() { return Modes().autoMode; }
inline bool skipMode() { return Modes().skipMode; }

// The process-wide read record.
ReadRecord& ReadList();

// The read record's file in the game folder.
constexpr const char* kReadRecordFile = "SaveXXX.dat";
// Writes the process-wide record when it changed and `force` is set or a few minutes have passed
// since it was last written, so that a crash or a power cut loses little reading. A failed write is
// reported once per run. Saves call it with `force`, the frame driver at every pump.
void KeepReadRecord(bool force);
}  // namespace lumeno
