#pragma once
#include <optional>
#include <string>

// A short text file a sysop wrote (a deny list, a configuration), read whole.
namespace board {

struct TextFileRead {
    std::optional<std::string> text;
    std::string error;  // "PATH: why" when there is no text
};

// Only a regular file of at most `most` bytes, opened without waiting, so a
// FIFO or a device named by mistake cannot hold the board's loop or grow
// without end.
TextFileRead ReadTextFile(const std::string& path, size_t most);

}  // namespace board
