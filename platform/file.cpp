/*
 * Implements the file layer on POSIX calls. A File owns one descriptor, -1 when closed, and closes
 * it on move-assignment or destruction. Its read and write loops retry interrupted calls and carry
 * on after short transfers. NoteFailure sorts failures of Open, Write, Sync and CommitTemporary
 * into a thread-local record, which LastFileFailure and LastFileFailureDetail read back.
 * ReplaceFile chains ReplacedPath, WriteTemporary (OpenTemporary, write, fsync) and
 * CommitTemporary (rename, then fsync of the folder), and removes the temporary when any step
 * fails.
 */
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumeno::platform {

namespace {

// Per thread, so a failure on one thread never replaces the reason another thread is about to
// read. Only failures set it, so an old reason stays until the next failure.
thread_local FileFailure g_failure = FileFailure::None;
thread_local int g_failureErrno = 0;

// Examples: "save.dat" gives ".", "/x" gives "/", and "a/b/c" gives "a/b".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Keeps why an operation on `path` failed; a full disk is told apart from a disk out of inodes.
void NoteFailure(int err, const std::string& path) {
    g_failureErrno = err;
    switch (err) {
        case EROFS:
        case EACCES:
        case EPERM: g_failure = FileFailure::NotWritable; break;
        case EDQUOT: g_failure = FileFailure::DiskFull; break;
        case ENOSPC: {
            struct statvfs st;
            // Inodes count as used up only when the file system counts them at all (f_files > 0)
            // and none is left for this user. With an empty path, as Write and Sync pass, the
            // check is skipped and the result is DiskFull.
            bool noInodes = !path.empty() && ::statvfs(FolderOf(path).c_str(), &st) == 0 && st.f_files > 0 &&
                            st.f_favail == 0;
            g_failure = noInodes ? FileFailure::NoInodes : FileFailure::DiskFull;
            break;
        }
        case EEXIST:
        case EISDIR:
        case ENOTDIR:
        case ENOTEMPTY:
        case ELOOP: g_failure = FileFailure::NameTaken; break;
        default: g_failure = FileFailure::Other; break;
    }
}

}  // namespace

FileFailure LastFileFailure() { return g_failure; }

std::string LastFileFailureDetail() { return g_failureErrno ? std::strerror(g_failureErrno) : ""; }

File& File::operator=(File&& other) noexcept {
    // The self check keeps a self-move from closing the very descriptor it would then keep.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool File::Open(const std::string& path, FileMode mode, unsigned createMode) {
    Close();
    if (path.empty()) return false;
    // CreateNew adds O_EXCL and O_NOFOLLOW, so an existing file or a symbolic link under the name
    // makes the open fail instead of being written.
    int flags = mode == FileMode::Read            ? O_RDONLY
                : mode == FileMode::WriteTruncate ? O_WRONLY | O_CREAT | O_TRUNC
                : mode == FileMode::CreateNew     ? O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW
                                                  : O_RDWR | O_CREAT;
    int fd;
    do {
        // Never waits: a FIFO or a device under a game file's name would block the open forever; it is
        // refused below, and a regular file reads the same with or without the flag.
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(createMode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        NoteFailure(errno, path);
        return false;
    }
    struct stat st;
    // Anything but a regular file is noted as EISDIR, so LastFileFailure gives NameTaken for a
    // folder, a FIFO or a device alike.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        NoteFailure(EISDIR, path);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool File::Close() {
    if (fd_ < 0) return false;
    ::close(fd_);
    fd_ = -1;
    return true;
}

size_t File::Read(void* buffer, size_t count) {
    if (fd_ < 0 || !buffer) return 0;
    auto* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd_, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // n == 0 is the end of the file. Any other error also ends the loop, and the count so far
        // is returned.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t File::Write(const void* buffer, size_t count) {
    if (fd_ < 0 || !buffer) return 0;
    auto* p = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that moves nothing and reports no error is recorded as a full disk. The
            // empty path skips the inode check in NoteFailure.
            NoteFailure(n < 0 ? errno : ENOSPC, "");
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t File::ReadAt(void* buffer, size_t count, uint64_t offset) const {
    if (fd_ < 0 || !buffer) return 0;
    auto* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        // The offset grows with done, so after a short pread the next one continues where it
        // stopped; the shared position is untouched.
        ssize_t n = ::pread(fd_, p + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t File::WriteAt(const void* buffer, size_t count, uint64_t offset) {
    if (fd_ < 0 || !buffer) return 0;
    auto* p = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(fd_, p + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // A failure here stops the loop without noting anything for LastFileFailure.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

int64_t File::Seek(int64_t distance, SeekFrom from) {
    if (fd_ < 0) return -1;
    // lseek's -1 on error passes straight through as the result.
    int whence = from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
    return ::lseek(fd_, static_cast<off_t>(distance), whence);
}

int64_t File::Tell() const {
    if (fd_ < 0) return -1;
    return ::lseek(fd_, 0, SEEK_CUR);
}

int64_t File::Size() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool File::Sync() {
    if (fd_ < 0) return false;
    if (::fsync(fd_) == 0) return true;
    NoteFailure(errno, "");
    return false;
}

bool File::GetModifiedTime(int64_t* seconds) const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    *seconds = st.st_mtim.tv_sec;
    return true;
}

bool File::SetTimes(int64_t seconds) {
    if (fd_ < 0) return false;
    struct timespec ts[2];
    // Access and modification times get the same value, with the nanoseconds zeroed.
    ts[0].tv_sec = static_cast<time_t>(seconds);
    ts[0].tv_nsec = 0;
    ts[1] = ts[0];
    return ::futimens(fd_, ts) == 0;
}

bool File::GetPermissions(unsigned* mode) const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    *mode = st.st_mode & 07777;
    return true;
}

bool File::SetPermissions(unsigned mode) { return fd_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode)) == 0; }

void File::AdviseRandomAccess() {
    // Offset 0 with length 0 covers the whole file. The hint's result is ignored.
    if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM);
}

PathInfo GetPathInfo(const std::string& path, bool followLinks) {
    PathInfo info;
    struct stat st;
    // With followLinks false, lstat describes the link itself: a dangling link exists, and a link
    // to a folder has isFolder false.
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return info;
    info.exists = true;
    info.isFolder = S_ISDIR(st.st_mode);
    info.isRegular = S_ISREG(st.st_mode);
    info.size = static_cast<uint64_t>(st.st_size);
    info.permissions = st.st_mode & 07777;
    info.inode = static_cast<uint64_t>(st.st_ino);
    return info;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> out;
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") out.push_back(std::move(name));
    }
    ::closedir(d);
    return out;
}

bool MakeFolder(const std::string& path, unsigned mode) {
    return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

std::string MakeTempFolder(const std::string& pathTemplate) {
    std::string buf = pathTemplate;
    // mkdtemp fills in the trailing XXXXXX in place, which is why it works on a copy that then
    // becomes the returned name.
    return ::mkdtemp(buf.data()) ? buf : std::string();
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool RemoveTree(const std::string& path) {
    PathInfo info = GetPathInfo(path, false);
    // A path that is not there counts as removed, so the result is true.
    if (!info.exists) return true;
    // GetPathInfo was called without following links, so a symbolic link to a folder is unlinked
    // and never descended into.
    if (!info.isFolder) return RemoveFile(path);
    // The children's results are ignored. If any entry stays, the final rmdir fails, and that
    // makes the result false.
    for (const std::string& name : ListFolder(path)) RemoveTree(path + "/" + name);
    return RemoveFolder(path);
}

bool RenamePath(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool HardLink(const std::string& existing, const std::string& newName) {
    return ::link(existing.c_str(), newName.c_str()) == 0;
}

bool SetPermissions(const std::string& path, unsigned mode) {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

unsigned CreationMask() {
    // umask can only be read by setting it, so it is set to 0 and put straight back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string CurrentFolder() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool RealPath(const std::string& path, std::string* out) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return false;
    *out = buf;
    return true;
}

std::string ExecutablePath() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so the string is built from n bytes; one byte of the buffer is
    // kept spare.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

int ProcessId() { return static_cast<int>(::getpid()); }

uint64_t FreeBytes(const std::string& folder) {
    struct statvfs st;
    if (::statvfs(folder.c_str(), &st) != 0) return UINT64_MAX;
    // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
    // 4,096,000.
    return uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
}

std::string TemporaryNameFor(const std::string& target) { return target + ".tmp"; }

std::string ReplacedPath(const std::string& path) {
    struct stat st;
    std::string real;
    // Only a link to a regular file is written through: a link to a device, a FIFO or a folder (or a
    // dangling one) is itself replaced, so a write never reaches anything but a file.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode) && RealPath(path, &real))
        return real;
    // Anything else is written at path itself: a plain file, a missing name, a link to something
    // other than a file, or a link whose real path cannot be resolved.
    return path;
}

bool OpenTemporary(const std::string& target, File* f) {
    const std::string temp = TemporaryNameFor(target);
    // A name planted beside the target (a link to another file) is removed, never written through.
    RemoveFile(temp);
    struct stat st;
    // stat follows links, so the mode copied is that of the file a link points to.
    const bool existing = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // Made closed, then given the old file's mode: a private file stays private.
    if (!f->Open(temp, FileMode::CreateNew, existing ? 0600 : 0666)) return false;
    // fchmod is not reduced by the umask, so the old file's bits come through exactly, as long as
    // they fall within 0777.
    if (existing) f->SetPermissions(st.st_mode & 0777);
    return true;
}

bool WriteTemporary(const std::string& target, const void* data, size_t size) {
    File f;
    if (!OpenTemporary(target, &f)) return false;
    bool ok = f.Write(data, size) == size;
    // The data must be on the disk before the rename makes it the file: otherwise a power cut could
    // leave the new name pointing at an empty file.
    ok = f.Sync() && ok;
    f.Close();
    return ok;
}

bool CommitTemporary(const std::string& target) {
    if (std::rename(TemporaryNameFor(target).c_str(), target.c_str()) != 0) {
        // The target's own folder is used for the inode check in NoteFailure.
        NoteFailure(errno, target);
        return false;
    }
    // The rename itself lives in the folder: flush it too.
    int fd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or flush the folder leaves the rename in place, and the result is still
    // true.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

bool ReplaceFile(const std::string& path, const void* data, size_t size) {
    // Resolving the link first puts the temporary beside the link's target, so the rename replaces
    // that file and leaves the link itself in place.
    const std::string target = ReplacedPath(path);
    if (WriteTemporary(target, data, size) && CommitTemporary(target)) return true;
    // Removing the temporary under the same resolved name cleans up after whichever step failed.
    RemoveFile(TemporaryNameFor(target));
    return false;
}

}  // namespace lumeno::platform
