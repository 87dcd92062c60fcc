#include "engine/resources/file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

bool CFile::Open(const char* path, uint32_t access) {
    Close();
    if (!path || !*path) return false;
    std::string mapped = lumeno::platform::MapPath(path);
    int flags;
    if (access == GENERIC_READ)
        flags = O_RDONLY;
    else if (access == GENERIC_WRITE)
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    else
        flags = O_RDWR | O_CREAT;
    int fd;
    do {
        fd = ::open(mapped.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // Only regular files: a folder opened for reading would "succeed" and fail on every read.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (access == GENERIC_READ) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    fd_ = fd;
    return true;
}

bool CFile::Close() {
    if (fd_ < 0) return false;
    ::close(fd_);
    fd_ = -1;
    return true;
}

int32_t CFile::Read(void* buffer, int32_t count) {
    if (fd_ < 0 || !buffer || count <= 0) return 0;
    auto* p = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd_, p + done, static_cast<size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return done;
        }
        if (n == 0) break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

int32_t CFile::Write(const void* buffer, int32_t count) {
    if (fd_ < 0 || !buffer || count <= 0) return 0;
    auto* p = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, p + done, static_cast<size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return done;
        }
        if (n == 0) break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

uint32_t CFile::GetSize() {
    if (fd_ < 0) return 0;
    struct stat st;
    if (fstat(fd_, &st) != 0) return 0;
    return static_cast<uint32_t>(st.st_size);
}

bool CFile::Seek(int32_t distance, int origin) {
    if (fd_ < 0) return false;
    int whence;
    switch (origin) {
        case FILE_BEGIN: whence = SEEK_SET; break;
        case FILE_CURRENT: whence = SEEK_CUR; break;
        case FILE_END: whence = SEEK_END; break;
        default: return false;
    }
    return lseek(fd_, distance, whence) >= 0;
}

int64_t CFile::Tell() const {
    if (fd_ < 0) return -1;
    return lseek(fd_, 0, SEEK_CUR);
}

namespace {

bool LastWriteLocal(int fd, struct tm* out) {
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    time_t t = st.st_mtim.tv_sec;
    return localtime_r(&t, out) != nullptr;
}

}  // namespace

bool CFile::GetTimeText(char* text) {
    if (!text) return false;
    std::strcpy(text, "Error");
    struct tm tm;
    if (!LastWriteLocal(fd_, &tm)) return false;
    int year = tm.tm_year + 1900;
    if (year < 0 || year > 9999) return false;  // keeps the text within its 17 characters
    char tmp[64];
    std::snprintf(tmp, sizeof tmp, "%04d/%02d/%02d %02d:%02d", year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min);
    std::memcpy(text, tmp, 17);  // 16 characters and the zero
    return true;
}

bool CFile::GetTimeStamp(int32_t* date, int32_t* time) {
    int32_t d = 0, t = 0;
    struct tm tm;
    bool ok = LastWriteLocal(fd_, &tm) && tm.tm_year + 1900 >= 0 && tm.tm_year + 1900 <= 9999;
    if (ok) {
        d = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
        t = tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec;
    }
    if (date) *date = d;
    if (time) *time = t;
    return ok;
}

bool CFile::SetTimeStamp(int32_t date, int32_t time) {
    if (fd_ < 0) return false;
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
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    if (t == static_cast<time_t>(-1)) return false;
    // mktime normalises (31 February becomes 3 March): such a date does not exist.
    if (tm.tm_mday != day || tm.tm_mon != month - 1) return false;
    struct timespec ts[2];
    ts[0].tv_sec = t;
    ts[0].tv_nsec = 0;
    ts[1] = ts[0];
    return futimens(fd_, ts) == 0;
}

bool CFile::Delete(const char* path) {
    if (!path || !*path) return false;
    std::string mapped = lumeno::platform::MapPath(path);
    struct stat st;
    if (lstat(mapped.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(mapped.c_str()) == 0;
}
