#pragma once
// FileHandle: the engine's file handle. Names are Windows-style and relative to the game folder
// ("save\\Save001.dat"); they are mapped through platform::MapPath (backslashes, case-insensitive
// fallback). Every operation returns a plain success value and reports nothing.
#include <cstdint>
#include <string>

#include "platform/file.h"

// Access values of Open (the values the engine's callers pass around).
constexpr uint32_t kOpenRead = 0x80000000u;   // existing file, shared for reading
constexpr uint32_t kOpenWrite = 0x40000000u;  // create or truncate
// Any other value (kOpenRead | kOpenWrite) opens or creates the file for reading and writing.

// Seek origins.
constexpr int kSeekBegin = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Closes any open handle first; true only when a handle was obtained.
    bool Open(const char* path, uint32_t access);
    bool Open(const std::string& path, uint32_t access) { return Open(path.c_str(), access); }
    // Creates a file for writing that must not exist yet; a symbolic link in its place is never
    // followed (the open fails). The path is a file-system path, taken as it is (no name mapping).
    bool OpenNew(const std::string& path);
    // False when nothing was open.
    bool Close();
    bool IsOpen() const { return file_.IsOpen(); }

    // Bytes actually read or written; 0 when closed, on failure or for a count <= 0.
    int32_t Read(void* buffer, int32_t count);
    int32_t Write(const void* buffer, int32_t count);
    // 0 when closed or unknown (files of 4 GB and more report their size modulo 2^32).
    uint32_t GetSize();
    bool Seek(int32_t distance, int origin);
    // Current position (for readers and tests). -1 when closed.
    int64_t Tell() const;

    // Last-write time in local time as "YYYY/MM/DD hh:mm" into a buffer of at least 17 characters.
    // The buffer holds "Error" when the result is false.
    bool GetTimeText(char* text);
    // Last-write time in local time, decimal-packed: date = y*10000+m*100+d, time = h*10000+mi*100+s.
    // Both are 0 on failure.
    bool GetTimeStamp(int32_t* date, int32_t* time);
    // Sets the last-write and last-access times from the packed local time (the creation time has no
    // settable counterpart here). False when closed or the date or time is not a valid local time.
    bool SetTimeStamp(int32_t date, int32_t time);

    // Deletes the named file; needs no open handle.
    static bool Delete(const char* path);
    static bool Delete(const std::string& path) { return Delete(path.c_str()); }

private:
    lumeno::platform::File file_;
};
