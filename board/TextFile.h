#pragma once
#include <optional>
#include <string>

// A short file a sysop wrote or the board keeps (a deny list, a configuration,
// the sysop's password, the marks beside the log), read whole.
namespace board {

struct TextFileRead {
    std::optional<std::string> text;
    std::string error;            // "PATH: why" when there is no text
    bool missing = false;         // there is no such file (error says so too)
    bool othersMayAccess = false;  // group or others have any permission on it
};

// Whether a symbolic link at the path is followed; the board's own files in
// its folders are never read through one.
enum class Links { Follow, Refuse };

// Only a regular file of at most `most` bytes, opened without waiting, so a
// FIFO or a device named by mistake cannot hold the board's loop or grow
// without end.
TextFileRead ReadTextFile(const std::string& path, size_t most, Links links = Links::Follow);

}  // namespace board
