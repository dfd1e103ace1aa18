#include "pc/dos/HostFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>

extern char** environ;

namespace pc::dos::host {
namespace {

FileError FromErrno(int code) {
    switch (code) {
    case ENOENT: return FileError::NotFound;
    case ENOTDIR: return FileError::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return FileError::AccessDenied;
    case EMFILE:
    case ENFILE: return FileError::TooManyOpen;
    case EEXIST: return FileError::Exists;
    default: return FileError::Other;
    }
}

FileInfo FromStat(const struct stat& status) {
    FileInfo info;
    info.exists = true;
    info.directory = S_ISDIR(status.st_mode);
    info.special = !S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode);
    info.readOnly = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    info.size = uint64_t(status.st_size);
    info.modifiedSeconds = status.st_mtime;
    info.device = uint64_t(status.st_dev);
    info.inode = uint64_t(status.st_ino);
    return info;
}

// A DOS program expects a full disk or a size limit to show as a short write,
// never as the end of the process.
void IgnoreFileSizeSignal() {
    static bool done = false;
    if (done) return;
    std::signal(SIGXFSZ, SIG_IGN);
    done = true;
}

struct WriteFault {
    unsigned stopAt = 0;  // the host write that kills the process; 0: none
    unsigned writes = 0;
} writeFault;

void CountWrite() {
    if (writeFault.stopAt == 0 || ++writeFault.writes < writeFault.stopAt) return;
    ::kill(::getpid(), SIGKILL);
}

TransferResult WriteAll(int descriptor, std::span<const uint8_t> from) {
    IgnoreFileSizeSignal();
    size_t total = 0;
    while (total < from.size()) {
        CountWrite();
        ssize_t put = ::write(descriptor, from.data() + total, from.size() - total);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)) break;
        if (put < 0) return {total, total ? FileError::None : FromErrno(errno)};
        if (put == 0) break;
        total += size_t(put);
    }
    return {total, FileError::None};
}

}  // namespace

OpenResult OpenHostFile(const std::string& path, HostAccess access, CreateKind create) {
    int flags = O_CLOEXEC | O_NOCTTY;
    flags |= access == HostAccess::Read ? O_RDONLY : access == HostAccess::Write ? O_WRONLY : O_RDWR;
    if (create == CreateKind::CreateOrOpen) flags |= O_CREAT;
    if (create == CreateKind::CreateNew) flags |= O_CREAT | O_EXCL;
    // What DOS creates holds what callers typed (the log, its own files, the
    // shell's swap image): the owner's alone, whatever the umask. A file that
    // exists keeps the mode the sysop gave it.
    // Not blocking, so a FIFO in a file's place is refused instead of waited on.
    int descriptor = ::open(path.c_str(), flags | O_NONBLOCK, 0600);
    if (descriptor < 0) return {-1, FromErrno(errno)};
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return {-1, FileError::AccessDenied};
    }
    return {descriptor, FileError::None};
}

void CloseHostFile(int descriptor) {
    if (descriptor >= 0) ::close(descriptor);
}

TransferResult ReadHostFile(int descriptor, std::span<uint8_t> into) {
    size_t total = 0;
    while (total < into.size()) {
        ssize_t got = ::read(descriptor, into.data() + total, into.size() - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {total, total ? FileError::None : FromErrno(errno)};
        if (got == 0) break;
        total += size_t(got);
    }
    return {total, FileError::None};
}

TransferResult WriteHostFile(int descriptor, std::span<const uint8_t> from) { return WriteAll(descriptor, from); }

TransferResult AppendHostFile(int descriptor, std::span<const uint8_t> from) {
    int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags | O_APPEND) != 0) return {0, FromErrno(errno)};
    TransferResult result = WriteAll(descriptor, from);
    ::fcntl(descriptor, F_SETFL, flags);
    return result;
}

FileError SyncHostFile(int descriptor) {
    while (::fdatasync(descriptor) != 0) {
        if (errno != EINTR) return FromErrno(errno);
    }
    return FileError::None;
}

void StopDeadAtWrite(unsigned writeNumber) { writeFault = WriteFault{writeNumber, 0}; }

SeekResult SeekHostFile(int descriptor, int64_t offset, SeekOrigin origin) {
    int whence = origin == SeekOrigin::Start ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    off_t position = ::lseek(descriptor, off_t(offset), whence);
    if (position < 0) return {0, FromErrno(errno)};
    return {int64_t(position), FileError::None};
}

FileError TruncateHostFile(int descriptor, int64_t length) {
    IgnoreFileSizeSignal();
    return ::ftruncate(descriptor, off_t(length)) == 0 ? FileError::None : FromErrno(errno);
}

FileInfo StatHostPath(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return {};
    return FromStat(status);
}

FileInfo StatHostDescriptor(int descriptor) {
    struct stat status;
    if (::fstat(descriptor, &status) != 0) return {};
    return FromStat(status);
}

FileError SetHostReadOnly(const std::string& path, bool readOnly) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return FromErrno(errno);
    mode_t mode = status.st_mode & 07777;
    mode = readOnly ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
    return ::chmod(path.c_str(), mode) == 0 ? FileError::None : FromErrno(errno);
}

FileError RemoveHostFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? FileError::None : FromErrno(errno);
}

std::vector<std::string> ListHostDirectory(const std::string& path) {
    std::vector<std::string> names;
    DIR* directory = ::opendir(path.c_str());
    if (!directory) return names;
    while (dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

std::string HostWorkingDirectory() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

FileError ChangeHostDirectory(const std::string& path) {
    return ::chdir(path.c_str()) == 0 ? FileError::None : FromErrno(errno);
}

std::string CanonicalHostPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

LocalStamp HostLocalTime(int64_t seconds) {
    time_t stamp = time_t(seconds);
    struct tm local {};
    ::localtime_r(&stamp, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

size_t ReadStandardInput(std::span<uint8_t> into) {
    ssize_t got = ::read(0, into.data(), into.size());
    return got > 0 ? size_t(got) : 0;
}

namespace {

// The standard streams are not files: their writes are not counted for fault injection.
void WriteStream(int descriptor, std::span<const uint8_t> from) {
    size_t total = 0;
    while (total < from.size()) {
        ssize_t put = ::write(descriptor, from.data() + total, from.size() - total);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        total += size_t(put);
    }
}

}  // namespace

void WriteStandardOutput(std::span<const uint8_t> from) { WriteStream(STDOUT_FILENO, from); }
void WriteStandardError(std::span<const uint8_t> from) { WriteStream(STDERR_FILENO, from); }

std::vector<std::string> HostEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
    return entries;
}

}  // namespace pc::dos::host
