#pragma once
// The one door to the file system: a file handle and the few folder and path services the engine,
// the updater, the tools and the tests need. Paths here are file-system paths (UTF-8, slashes); the
// engine's Windows-style names go through MapPath (files.h) first. Nothing here reports errors; every
// operation returns plain success values, and LastFileFailure tells why the last one failed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumeno::platform {

enum class FileMode {
    Read,             // an existing file, for reading
    WriteTruncate,    // created or truncated, for writing
    ReadWriteCreate,  // opened or created, for reading and writing
    CreateNew,        // created for writing; fails when anything (a file, a symbolic link) has the name
};

enum class SeekFrom { Begin, Current, End };

class File {
public:
    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    File& operator=(File&& other) noexcept;

    // Closes any open handle first. Only regular files open: a folder opened for reading would
    // "succeed" and fail on every read. `createMode` applies when the file is created (less the umask).
    bool Open(const std::string& path, FileMode mode, unsigned createMode = 0666);
    // False when nothing was open.
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Sequential reads and writes from the current position; the bytes actually moved (they stop
    // early only at the end of the file or on an error). 0 when closed.
    size_t Read(void* buffer, size_t count);
    size_t Write(const void* buffer, size_t count);
    // Positional reads and writes; the current position does not move.
    size_t ReadAt(void* buffer, size_t count, uint64_t offset) const;
    size_t WriteAt(const void* buffer, size_t count, uint64_t offset);
    // The new position, or -1.
    int64_t Seek(int64_t distance, SeekFrom from);
    int64_t Tell() const;
    // -1 when closed or unknown.
    int64_t Size() const;
    // Flushes the written data to the disk.
    bool Sync();

    // Last-write time in seconds since 1970 (UTC).
    bool GetModifiedTime(int64_t* seconds) const;
    // Sets the last-write and last-access times.
    bool SetTimes(int64_t seconds);
    // Permission bits (0777 and the like).
    bool GetPermissions(unsigned* mode) const;
    bool SetPermissions(unsigned mode);

    // Hints that reads will jump around (archives).
    void AdviseRandomAccess();

private:
    int fd_ = -1;
};

// What a path names. `followLinks` false looks at a symbolic link itself.
struct PathInfo {
    bool exists = false;
    bool isFolder = false;
    bool isRegular = false;
    uint64_t size = 0;
    unsigned permissions = 0;
    uint64_t inode = 0;
};
PathInfo GetPathInfo(const std::string& path, bool followLinks = true);

// Names in a folder, without "." and ".."; unsorted. Empty when the folder cannot be read.
std::vector<std::string> ListFolder(const std::string& folder);
bool MakeFolder(const std::string& path, unsigned mode = 0777);
// A new folder of mode 0700 named from a template ending in "XXXXXX"; "" on failure.
std::string MakeTempFolder(const std::string& pathTemplate);
// Removes a file (not a folder).
bool RemoveFile(const std::string& path);
bool RemoveFolder(const std::string& path);
// Removes a folder with everything in it; true when nothing is left.
bool RemoveTree(const std::string& path);
bool RenamePath(const std::string& from, const std::string& to);
bool HardLink(const std::string& existing, const std::string& newName);
bool SetPermissions(const std::string& path, unsigned mode);
// The process's file-creation mask.
unsigned CreationMask();
std::string CurrentFolder();
bool RealPath(const std::string& path, std::string* out);
// Bytes free for this user on the disk that holds `folder`; the largest value when it cannot be told.
uint64_t FreeBytes(const std::string& folder);
// The running program's own file.
std::string ExecutablePath();
int ProcessId();

// Replacing a file so that an interruption at any moment leaves either the old or the new contents:
// the bytes go to `target` + ".tmp" in the same folder (made new: whatever had that name is removed
// first and a link is never followed; it takes the mode of the file it replaces, so a private file
// stays private), are flushed to the disk, and the temporary is renamed over the target. The two
// steps are separate so that callers (and tests) can stop between them; ReplaceFile runs both and
// removes the temporary when either fails. ReplaceFile writes through a symbolic link: the file
// replaced is the link's target, in the target's folder, and the link stays.
std::string TemporaryNameFor(const std::string& target);
// The file a replacement of `path` writes: the target of a symbolic link to a regular file, else
// `path` itself (a link to anything else is replaced, never written through).
std::string ReplacedPath(const std::string& path);
// Creates the temporary of `target` as WriteTemporary does, open for writing in `f`.
bool OpenTemporary(const std::string& target, File* f);
bool WriteTemporary(const std::string& target, const void* data, size_t size);
bool CommitTemporary(const std::string& target);
bool ReplaceFile(const std::string& path, const void* data, size_t size);

// Why the last failed file operation of this thread (Open, Write, Sync, WriteTemporary,
// CommitTemporary, ReplaceFile) failed, in the terms a player can act on. Set on failure only.
enum class FileFailure {
    None,
    NotWritable,  // a read-only folder or file, or no permission
    DiskFull,     // no space left (or the user's quota is used up)
    NoInodes,     // space left, but no room for one more file
    NameTaken,    // a folder or another kind of file holds the name
    Other,
};
FileFailure LastFileFailure();
// The system's own words for the last failure ("" when none was noted).
std::string LastFileFailureDetail();

}  // namespace lumeno::platform
