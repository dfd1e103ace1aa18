#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The host's file system as DOS needs it: descriptors, directories, attributes.
// Host errors are folded into a few kinds that DOS can report. Declared here,
// with DOS; the host side defines it (host/HostFiles.cpp).
namespace pc::dos::host {

enum class FileError { None, NotFound, PathNotFound, AccessDenied, TooManyOpen, Exists, Other };

enum class HostAccess { Read, Write, ReadWrite };
enum class CreateKind { OpenExisting, CreateOrOpen, CreateNew };

struct OpenResult {
    int descriptor = -1;
    FileError error = FileError::None;
};
// Only regular files: anything else is refused (AccessDenied) without waiting on it.
OpenResult OpenHostFile(const std::string& path, HostAccess access, CreateKind create);
void CloseHostFile(int descriptor);

struct TransferResult {
    size_t count = 0;
    FileError error = FileError::None;
};
TransferResult ReadHostFile(int descriptor, std::span<uint8_t> into);
// A full disk or a file-size limit gives a short count and no error, as DOS reports it.
TransferResult WriteHostFile(int descriptor, std::span<const uint8_t> from);
// The same, at the end of the file as it stands at the moment of writing (O_APPEND),
// so bytes another process appended meanwhile are never written over.
TransferResult AppendHostFile(int descriptor, std::span<const uint8_t> from);
// The file's data on the disk (fdatasync).
FileError SyncHostFile(int descriptor);
// A developer's fault injection: the process dies at once, as by SIGKILL (no
// exit chain, no buffers flushed), at the N-th host file write from now; 0 never.
void StopDeadAtWrite(unsigned writeNumber);

enum class SeekOrigin { Start, Current, End };
struct SeekResult {
    int64_t position = 0;
    FileError error = FileError::None;
};
SeekResult SeekHostFile(int descriptor, int64_t offset, SeekOrigin origin);
FileError TruncateHostFile(int descriptor, int64_t length);

struct FileInfo {
    bool exists = false;
    bool directory = false;
    bool readOnly = false;  // no write permission bit at all: the DOS read-only attribute
    bool special = false;   // neither a regular file nor a directory (a device, a FIFO, a socket): never opened
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    uint64_t device = 0, inode = 0;
};
FileInfo StatHostPath(const std::string& path);
FileInfo StatHostDescriptor(int descriptor);
FileError SetHostReadOnly(const std::string& path, bool readOnly);
FileError RemoveHostFile(const std::string& path);

// Entry names of a directory without "." and "..", in sorted order; empty when unreadable.
std::vector<std::string> ListHostDirectory(const std::string& path);

std::string HostWorkingDirectory();
FileError ChangeHostDirectory(const std::string& path);
// Canonical absolute form of a path that exists; the path unchanged otherwise.
std::string CanonicalHostPath(const std::string& path);

// Local broken-down time of a host time stamp, for DOS date and time words.
struct LocalStamp {
    int year, month, day, hour, minute, second;
};
LocalStamp HostLocalTime(int64_t seconds);

// The host process's own standard streams.
size_t ReadStandardInput(std::span<uint8_t> into);
void WriteStandardOutput(std::span<const uint8_t> from);
void WriteStandardError(std::span<const uint8_t> from);

// The host process's environment as NAME=value strings.
std::vector<std::string> HostEnvironment();

}  // namespace pc::dos::host
