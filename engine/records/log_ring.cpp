// The backlog ring's views.
#include "engine/records/log_ring.h"

#include <algorithm>
#include <cstring>

#include "engine/records/layer_record.h"
#include "engine/records/state_record.h"

namespace lumeno {

// These tie the entry layout in log_ring.h to the record's constants, so a mismatch in entry
// count, entry size or layer block size stops the build.
static_assert(kLogEntries == state::kBacklogEntries);
static_assert(logentry::kComplete < state::kBacklogEntrySize);
static_assert(logentry::kLayerFieldBytes == state::kLayerFieldsBytes);

LogRing ReadLogRing(const GameState& s, bool* damaged) {
    const int32_t w = s.GetI32(state::kBacklogWriteIndex);
    const int32_t n = s.GetI32(state::kBacklogCount);
    const uint8_t wrapped = s.U8(state::kBacklogWrapped);
    LogRing r;
    // For example, a stored write of 300 becomes 255 and a count of -5 becomes 0. A wrapped byte
    // of 2 reads as wrapped but still sets damaged.
    r.write = std::clamp(w, 0, kLogEntries - 1);
    r.count = std::clamp(n, 0, kLogEntries);
    r.wrapped = wrapped != 0;
    if (damaged) *damaged = r.write != w || r.count != n || wrapped > 1;
    return r;
}

void WriteLogRing(GameState& s, const LogRing& r) {
    s.PutI32(state::kBacklogWriteIndex, r.write);
    s.PutU8(state::kBacklogWrapped, r.wrapped ? 1 : 0);
    s.PutI32(state::kBacklogCount, r.count);
}

namespace {

size_t EntryOffset(int k) {
    // The double modulo keeps negative k in range: k = -1 gives 255 and k = 257 gives 1.
    const int i = ((k % kLogEntries) + kLogEntries) % kLogEntries;
    return state::kBacklog + state::kBacklogEntrySize * size_t(i);
}

}  // namespace

uint8_t* LogEntry(GameState& s, int k) { return s.data() + EntryOffset(k); }
const uint8_t* LogEntry(const GameState& s, int k) { return s.data() + EntryOffset(k); }

// Page 1 with write 0 gives (-1 % 256 + 256) % 256 = 255, the entry just before the one being
// built.
int EntryOfPage(const LogRing& r, int page) { return ((r.write - page) % kLogEntries + kLogEntries) % kLogEntries; }

std::string FieldText(const uint8_t* entry, size_t offset, size_t size) {
    const char* p = reinterpret_cast<const char*>(entry + offset);
    // The read is bounded by the field size, so a full field without a zero byte yields exactly
    // size characters.
    return std::string(p, strnlen(p, size));
}

}  // namespace lumeno
