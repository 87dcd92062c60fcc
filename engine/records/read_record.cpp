#include "engine/records/read_record.h"

#include <algorithm>

#include <cstring>
#include <memory>
#include <new>

#include "engine/records/file_io.h"
#include "engine/records/name_list.h"
#include "engine/resources/system_error.h"
#include "platform/encoding.h"
#include "platform/host.h"

ReadRecord::ReadRecord() : entries_(kMaxEntries) {}
ReadRecord::~ReadRecord() = default;

void ReadRecord::Clear() {
    for (auto& e : entries_) e = ReadEntry();
    entryCount_ = 0;
    cursor_ = 0;
}

// Circular search from the last hit: the common case is one comparison.
ReadRecord::ReadEntry* ReadRecord::Lookup(const std::string& name) {
    int i = cursor_;
    for (int steps = 0; steps < entryCount_; ++steps) {
        if (i >= kMaxEntries || !entries_[i].named) i = 0;
        if (entries_[i].named && lumeno::EqualsNoCase(entries_[i].name, name)) {
            cursor_ = i;
            return &entries_[i];
        }
        ++i;
    }
    return nullptr;
}

ReadRecord::ReadEntry* ReadRecord::LookupOrAdd(const std::string& name) {
    if (ReadEntry* e = Lookup(name)) return e;
    if (!addEntry(name)) return nullptr;
    cursor_ = entryCount_ - 1;
    return &entries_[cursor_];
}

bool ReadRecord::addEntry(const std::string& name) {
    if (entryCount_ >= kMaxEntries) {
        // Told once: the scripts read from here on are not remembered, which the player should know.
        if (!fullTold_) {
            fullTold_ = true;
            lumeno::SystemError("SCRIPT", 4240, lumeno::platform::Sj("既読の記録が一杯です。これ以降のスクリプトの既読は記録されません"),
                                name.c_str());
        }
        return false;
    }
    changed_ = true;
    ReadEntry& e = entries_[entryCount_];
    e = ReadEntry();
    e.name = name;
    e.named = true;
    try {
        e.unitPos = std::make_unique_for_overwrite<int32_t[]>(kMaxUnits);
        e.readFlags = std::make_unique_for_overwrite<uint8_t[]>(kMaxUnits);
    } catch (const std::bad_alloc&) {
    }
    ++entryCount_;
    if (!e.unitPos || !e.readFlags) {
        // Left incomplete: lookups on it report "not read".
        e.unitPos.reset();
        e.readFlags.reset();
        return false;
    }
    for (int i = 0; i < kMaxUnits; ++i) e.unitPos[i] = -1;
    std::memset(e.readFlags.get(), 0, kMaxUnits);
    return true;
}

bool ReadRecord::isRead(const std::string& name, int unit, bool mark) {
    ReadEntry* e = Lookup(name);
    if (!e) {
        addEntry(name);
        return false;
    }
    if (unit < 0 || unit >= kMaxUnits || !e->readFlags) return false;
    if (e->readFlags[unit] == 1) return true;
    if (mark) e->readFlags[unit] = 1, changed_ = true;
    return false;
}

int32_t ReadRecord::unitPosition(const std::string& name, int unit) {
    ReadEntry* e = Lookup(name);
    if (!e || !e->unitPos || unit < 0 || unit >= kMaxUnits || e->unitPos[unit] == -1) return 1;
    return e->unitPos[unit];
}

int32_t ReadRecord::unitOfPosition(const std::string& name, int32_t position) {
    ReadEntry* e = Lookup(name);
    if (!e) {
        addEntry(name);
        return 0;
    }
    if (!e->unitPos) return -2;
    // The same answer as a scan from the start: the sorted run holds no free slot, so a match in
    // it is the first one, and without one the scan goes on after it.
    const int32_t* run = e->unitPos.get();
    const int32_t* hit = std::lower_bound(run, run + e->sortedUnits, position);
    if (hit != run + e->sortedUnits && *hit == position) return int32_t(hit - run);
    for (int i = e->sortedUnits; i < kMaxUnits; ++i) {
        if (e->unitPos[i] == position) return i;
        if (e->unitPos[i] == -1) return 0;
    }
    return -1;
}

bool ReadRecord::resetUnits(const std::string& name) {
    ReadEntry* e = LookupOrAdd(name);
    if (!e) return false;
    e->unitCount = 0;
    return true;
}

bool ReadRecord::registerUnit(const std::string& name, int unit, int32_t position) {
    ReadEntry* e = LookupOrAdd(name);
    if (!e || !e->unitPos) return false;
    if (e->unitCount > kMaxUnits - 1 || unit < 0 || unit >= kMaxUnits) return false;
    e->unitPos[unit] = position;
    changed_ = true;
    if (unit < e->sortedUnits) e->sortedUnits = unit;
    if (unit == e->sortedUnits && position >= 0 && (unit == 0 || position >= e->unitPos[unit - 1]))
        e->sortedUnits = unit + 1;
    ++e->unitCount;
    return true;
}

int ReadRecord::unitCount(const std::string& name) {
    ReadEntry* e = Lookup(name);
    return e ? e->unitCount : 0;
}

std::vector<unsigned char> ReadRecord::Serialize() const {
    std::vector<unsigned char> out;
    for (int i = 0; i < entryCount_ && entries_[i].named; ++i) {
        const ReadEntry& e = entries_[i];
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.push_back(0);
        if (!e.readFlags) continue;
        int n = e.unitCount < kMaxUnits ? e.unitCount : kMaxUnits;
        out.insert(out.end(), e.readFlags.get(), e.readFlags.get() + n);
        out.push_back(255);
    }
    return out;
}

bool ReadRecord::save(const std::string& fileName) {
    if (entryCount_ == 0) return true;
    std::vector<unsigned char> body = Serialize();
    if (!lumeno::records::WriteFileReplacing(fileName, body.data(), body.size())) return false;
    changed_ = false;
    return true;
}

void ReadRecord::Deserialize(const unsigned char* data, size_t size) {
    Clear();
    size_t p = 0;
    auto next = [&](int* b) {
        if (p >= size) return false;
        *b = data[p++];
        return true;
    };
    for (int n = 0; n < kMaxEntries; ++n) {
        int b;
        if (!next(&b) || b == 0) break;
        // The name runs to its zero byte (end of file counts as one), whatever its length: a cut
        // after 256 bytes would leave the rest of a longer name, or its zero, to be read as flags,
        // shifting the script's marks by one at every save and load.
        std::string name(1, static_cast<char>(b));
        while (next(&b) && b != 0) name.push_back(static_cast<char>(b));
        if (!addEntry(name)) break;
        ReadEntry& e = entries_[entryCount_ - 1];
        for (int u = 0; u < kMaxUnits; ++u) {
            if (!next(&b)) {
                e.readFlags[u] = 255;
                break;
            }
            if (b == 255) break;
            e.readFlags[u] = static_cast<uint8_t>(b);
            ++e.unitCount;
        }
        // A script with every unit in use is followed by its end mark too; it belongs to this
        // entry, not to the next name.
        if (e.unitCount == kMaxUnits && p < size && data[p] == 255) ++p;
    }
}

bool ReadRecord::load(const std::string& fileName) {
    Clear();
    std::vector<unsigned char> body;
    // The most a record holds: every script with every unit and a long name.
    constexpr size_t kMaxBytes = size_t(kMaxEntries) * (kMaxUnits + 2 + 1024);
    bool tooLarge = false;
    if (!lumeno::records::ReadWholeFile(fileName, &body, kMaxBytes, &tooLarge)) {
        if (tooLarge) {
            // not a record of this engine: kept aside, not read, and a new one begins
            const std::string aside = lumeno::records::SetAsideDamaged(fileName);
            lumeno::SystemError("SCRIPT", 4229, lumeno::platform::Sj("既読の記録が壊れています"),
                                (fileName + (aside.empty() ? "" : " -> " + aside)).c_str());
        }
        return false;
    }
    Deserialize(body.data(), body.size());
    changed_ = false;
    return true;
}

namespace lumeno {

ReadModes& Modes() {
    static ReadModes modes;
    return modes;
}

void setAutoMode(bool on) {
    Modes().autoMode = on;
    if (Modes().onChange) Modes().onChange(true, on);
}

void setSkipMode(bool on) {
    Modes().skipMode = on;
    if (Modes().onChange) Modes().onChange(false, on);
}

ReadRecord& ReadList() {
    static ReadRecord list;
    return list;
}

void KeepReadRecord(bool force) {
    constexpr uint32_t kEveryMs = 3 * 60 * 1000;
    static uint32_t lastWrite = platform::TimeGetTime();
    ReadRecord& list = ReadList();
    if (!list.changed()) return;
    const uint32_t now = platform::TimeGetTime();
    if (!force && now - lastWrite < kEveryMs) return;
    lastWrite = now;
    if (!list.save(kReadRecordFile)) records::ReportWriteFailure(kReadRecordFile, true);
}

}  // namespace lumeno
