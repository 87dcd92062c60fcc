/*
 * FileHandle wraps a platform File and turns every failure into 0, false or an "Error" text
 * instead of reporting it. Open and Delete map game-folder names through MapPath, while OpenNew
 * uses its path as given. The time methods read the platform's modification time in seconds,
 * convert it to local broken-down time and then format or pack it; SetTimeStamp goes the other way
 * through mktime. Each Open first closes whatever the object held, so one handle can be reused for
 * several files.
 */
#include "engine/resources/file.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/files.h"

using lumeno::platform::FileMode;
using lumeno::platform::SeekFrom;

bool FileHandle::Open(const char* path, uint32_t access) {
    Close();
    if (!path || !*path) return false;
    std::string mapped = lumeno::platform::MapPath(path);
    // Only the exact kOpenRead and kOpenWrite values pick read or truncate; any other value,
    // including their combination, falls to read-write-create.
    FileMode mode = access == kOpenRead    ? FileMode::Read
                    : access == kOpenWrite ? FileMode::WriteTruncate
                                              : FileMode::ReadWriteCreate;
    if (!file_.Open(mapped, mode)) return false;
    // Only read-only opens get the random-access hint; the open has already succeeded, so the
    // result is true either way.
    if (access == kOpenRead) file_.AdviseRandomAccess();
    return true;
}

bool FileHandle::OpenNew(const std::string& path) {
    Close();
    if (path.empty()) return false;
    return file_.Open(path, FileMode::CreateNew);
}

bool FileHandle::Close() { return file_.Close(); }

int32_t FileHandle::Read(void* buffer, int32_t count) {
    if (!file_.IsOpen() || !buffer || count <= 0) return 0;
    // The count is known to be positive here, so widening it to size_t is exact.
    return static_cast<int32_t>(file_.Read(buffer, static_cast<size_t>(count)));
}

int32_t FileHandle::Write(const void* buffer, int32_t count) {
    if (!file_.IsOpen() || !buffer || count <= 0) return 0;
    return static_cast<int32_t>(file_.Write(buffer, static_cast<size_t>(count)));
}

uint32_t FileHandle::GetSize() {
    int64_t size = file_.Size();
    // A negative size from the platform becomes 0; larger sizes keep only their low 32 bits, so 4
    // GiB plus 10 bytes reads as 10.
    return size < 0 ? 0 : static_cast<uint32_t>(size);
}

bool FileHandle::Seek(int32_t distance, int origin) {
    if (!file_.IsOpen()) return false;
    SeekFrom from;
    switch (origin) {
        case kSeekBegin: from = SeekFrom::Begin; break;
        case kSeekCurrent: from = SeekFrom::Current; break;
        case kSeekEnd: from = SeekFrom::End; break;
        default: return false;
    }
    // The distance is signed, so kSeekCurrent and kSeekEnd can move backwards; a negative platform
    // result counts as failure.
    return file_.Seek(distance, from) >= 0;
}

int64_t FileHandle::Tell() const { return file_.Tell(); }

namespace {

bool LastWriteLocal(const lumeno::platform::File& file, struct tm* out) {
    int64_t seconds;
    if (!file.GetModifiedTime(&seconds)) return false;
    time_t t = static_cast<time_t>(seconds);
    // localtime_r fills the caller's struct, so no shared static buffer is involved.
    return localtime_r(&t, out) != nullptr;
}

}  // namespace

bool FileHandle::GetTimeText(char* text) {
    if (!text) return false;
    // "Error" is written before any check, so every false return below leaves it in the buffer.
    std::strcpy(text, "Error");
    struct tm tm;
    if (!LastWriteLocal(file_, &tm)) return false;
    int year = tm.tm_year + 1900;
    if (year < 0 || year > 9999) return false;  // keeps the text within its 17 characters
    char tmp[64];
    std::snprintf(tmp, sizeof tmp, "%04d/%02d/%02d %02d:%02d", year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min);
    // With the year held to 0..9999 and printed with %04d, the text is exactly 16 characters; tmp
    // is wider so snprintf never truncates it.
    std::memcpy(text, tmp, 17);  // 16 characters and the zero
    return true;
}

bool FileHandle::GetTimeStamp(int32_t* date, int32_t* time) {
    int32_t d = 0, t = 0;
    struct tm tm;
    // The same year range as GetTimeText keeps the packed date within four year digits and within
    // int32.
    bool ok = LastWriteLocal(file_, &tm) && tm.tm_year + 1900 >= 0 && tm.tm_year + 1900 <= 9999;
    if (ok) {
        d = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
        // Hour 9, minute 5 and second 7 pack to 90507.
        t = tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec;
    }
    if (date) *date = d;
    if (time) *time = t;
    return ok;
}

bool FileHandle::SetTimeStamp(int32_t date, int32_t time) {
    if (!file_.IsOpen()) return false;
    // This is the inverse of GetTimeStamp's packing: 90507 unpacks to hour 9, minute 5 and second
    // 7.
    int year = date / 10000, month = date % 10000 / 100, day = date % 100;
    int hour = time / 10000, minute = time % 10000 / 100, second = time % 100;
    // The ranges a system time accepts; anything else is a failed conversion.
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    struct tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A value of -1 lets mktime decide whether daylight saving applies to that local time.
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    if (t == static_cast<time_t>(-1)) return false;
    // mktime normalises (31 February becomes 3 March): such a date does not exist.
    if (tm.tm_mday != day || tm.tm_mon != month - 1) return false;
    return file_.SetTimes(t);
}

bool FileHandle::Delete(const char* path) {
    if (!path || !*path) return false;
    std::string mapped = lumeno::platform::MapPath(path);
    lumeno::platform::PathInfo info = lumeno::platform::GetPathInfo(mapped, false);
    // A missing path or a folder is refused before RemoveFile is called.
    if (!info.exists || info.isFolder) return false;
    return lumeno::platform::RemoveFile(mapped);
}
