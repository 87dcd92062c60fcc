/*
 * Builds and reads the payload appended to the updater program. Building hashes each file into an
 * index entry while concatenating the data, then PayloadTail adds the encoded index and a 24-byte
 * trailer. Open works back from the file's end: it checks the trailer's magic, bounds the index
 * and decodes it through Reader, whose ok flag records any short read. Only the index stays in
 * memory; Read and Verify stream entry data from the open file.
 */
#include "updater/payload.h"

#include <cstring>

namespace lumeno::updater {
namespace {

// Little-endian, low byte first: PutU16 of 0x1234 appends 0x34 then 0x12.
void PutU16(std::string* out, uint16_t v) {
    for (int i = 0; i < 2; ++i) out->push_back(char(v >> (8 * i)));
}
void PutU32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(char(v >> (8 * i)));
}
void PutU64(std::string* out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out->push_back(char(v >> (8 * i)));
}
void PutText(std::string* out, std::string_view s) {
    // Longer texts are cut to 65535 bytes so the u16 prefix always matches the bytes that follow.
    size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
    PutU16(out, uint16_t(n));
    out->append(s.data(), n);
}

// Walks from the last byte to the first so p[0] lands lowest: {0x34, 0x12} gives 0x1234.
uint64_t LoadLe(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Bounds-checked reader over the index bytes.
struct Reader {
    std::string_view b;
    size_t pos = 0;
    bool ok = true;
    uint64_t Num(int bytes) {
        // pos never passes b.size(), so this cannot wrap; once ok is false every later read
        // returns 0, so callers test ok once after many reads.
        if (!ok || b.size() - pos < size_t(bytes)) {
            ok = false;
            return 0;
        }
        uint64_t v = LoadLe(reinterpret_cast<const unsigned char*>(b.data()) + pos, bytes);
        pos += bytes;
        return v;
    }
    std::string Text() {
        size_t n = size_t(Num(2));
        if (!ok || b.size() - pos < n) {
            ok = false;
            return {};
        }
        std::string s(b.substr(pos, n));
        pos += n;
        return s;
    }
};


}  // namespace

bool IsPlainFileName(std::string_view name, bool allowEmpty) {
    if (name.empty()) return allowEmpty;
    if (name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

std::string EncodePayloadIndex(const PayloadIndex& index) {
    std::string out;
    PutU32(&out, uint32_t(index.entries.size()));
    for (const auto& e : index.entries) {
        PutText(&out, e.name);
        PutU64(&out, e.offset);
        PutU64(&out, e.size);
        out.append(reinterpret_cast<const char*>(e.sha256.data()), e.sha256.size());
    }
    PutText(&out, index.edition);
    PutText(&out, index.engineName);
    return out;
}

bool DecodePayloadIndex(std::string_view bytes, PayloadIndex* index) {
    Reader r{bytes};
    PayloadIndex out;
    uint64_t count = r.Num(4);
    // Each entry takes at least 50 bytes: a count beyond that is damage, not a reason to allocate.
    if (!r.ok || count > bytes.size() / 50) return false;
    // Stops at the first failed read; the partial entry is still pushed, but the ok test below
    // rejects the whole index.
    for (uint64_t i = 0; i < count && r.ok; ++i) {
        PayloadEntry e;
        e.name = r.Text();
        e.offset = r.Num(8);
        e.size = r.Num(8);
        for (auto& b : e.sha256) b = uint8_t(r.Num(1));
        out.entries.push_back(std::move(e));
    }
    out.edition = r.Text();
    out.engineName = r.Text();
    // Leftover bytes also count as damage; *index is written only on success, and entry names are
    // not checked here.
    if (!r.ok || r.pos != bytes.size() || !IsPlainFileName(out.engineName, true)) return false;
    *index = std::move(out);
    return true;
}

std::string PayloadTail(const PayloadIndex& index, uint64_t dataStart) {
    std::string out = EncodePayloadIndex(index);
    // Measured before the trailer is appended, so it covers the index alone; the trailer adds 8 +
    // 8 + 8 bytes, matching kPayloadTrailerSize.
    uint64_t indexSize = out.size();
    PutU64(&out, dataStart);
    PutU64(&out, indexSize);
    out.append(kPayloadMagic, sizeof(kPayloadMagic));
    return out;
}

std::string BuildPayload(const std::vector<PayloadFile>& files, const std::string& edition,
                         const std::string& engineName, uint64_t programSize) {
    PayloadIndex index;
    index.edition = edition;
    index.engineName = engineName;
    std::string out;
    for (const auto& f : files) {
        Sha256 digest;
        digest.Update(f.data.data(), f.data.size());
        // Offsets are relative to the data area: files of 10 and 5 bytes get offsets 0 and 10.
        index.entries.push_back({f.name, uint64_t(out.size()), uint64_t(f.data.size()), digest.Final()});
        out += f.data;
    }
    return out + PayloadTail(index, programSize);
}

Payload::~Payload() { Close(); }

void Payload::Close() {
    file_.Close();
    dataStart_ = dataSize_ = 0;
    index_ = {};
}

bool Payload::Open(const std::string& programPath) {
    // Closing first means a failed Open leaves the payload empty rather than holding an older
    // file.
    Close();
    platform::File file;
    if (!file.Open(programPath, platform::FileMode::Read)) return false;
    int64_t size = file.Size();
    unsigned char trailer[kPayloadTrailerSize];
    // The magic sits after the trailer's two u64 fields, at byte 16.
    if (size < 0 || uint64_t(size) < kPayloadTrailerSize ||
        file.ReadAt(trailer, sizeof(trailer), uint64_t(size) - kPayloadTrailerSize) != sizeof(trailer) ||
        std::memcmp(trailer + 16, kPayloadMagic, sizeof(kPayloadMagic)) != 0)
        return false;
    uint64_t fileSize = uint64_t(size) - kPayloadTrailerSize;
    uint64_t dataStart = LoadLe(trailer, 8);
    uint64_t indexSize = LoadLe(trailer + 8, 8);
    // The index and the data area must lie inside the file, the data before the index; the index of
    // four files is tiny, so a huge one is damage.
    if (indexSize > fileSize || indexSize > (1u << 20) || dataStart > fileSize - indexSize) return false;
    std::string bytes(size_t(indexSize), '\0');
    PayloadIndex index;
    if (file.ReadAt(bytes.data(), bytes.size(), fileSize - indexSize) != bytes.size() ||
        !DecodePayloadIndex(bytes, &index))
        return false;
    file_ = std::move(file);
    dataStart_ = dataStart;
    // Example: a 1000-byte program, 300 bytes of data and a 100-byte index make a 1424-byte file;
    // fileSize is 1400 and dataSize 1400 - 100 - 1000 = 300.
    dataSize_ = fileSize - indexSize - dataStart;
    index_ = std::move(index);
    return true;
}

const PayloadEntry* Payload::Find(std::string_view name) const {
    for (const auto& e : index_.entries)
        if (e.name == name) return &e;
    return nullptr;
}

size_t Payload::Read(const PayloadEntry& entry, uint64_t pos, void* buffer, size_t count) const {
    if (!file_.IsOpen() || pos >= entry.size || entry.offset >= dataSize_) return 0;
    // Clamp to the entry and to the data area, so a damaged index never reads the index or beyond.
    uint64_t want = entry.size - pos;
    if (want > count) want = count;
    uint64_t start = entry.offset + pos;
    // start < entry.offset catches offset + pos wrapping around 64 bits.
    if (start < entry.offset || start >= dataSize_) return 0;
    if (want > dataSize_ - start) want = dataSize_ - start;
    return file_.ReadAt(buffer, size_t(want), dataStart_ + start);
}

bool Payload::Verify(const PayloadEntry& entry) const {
    Sha256 digest;
    std::string buf(size_t(1) << 20, '\0');
    for (uint64_t pos = 0; pos < entry.size;) {
        // Reads at most the 1 MiB buffer per step, so an entry of any size hashes in bounded
        // memory.
        uint64_t want = entry.size - pos < buf.size() ? entry.size - pos : buf.size();
        size_t got = Read(entry, pos, buf.data(), size_t(want));
        if (got != want) return false;  // the data area holds less than the index claims
        digest.Update(buf.data(), got);
        pos += got;
    }
    return digest.Final() == entry.sha256;
}

}  // namespace lumeno::updater
