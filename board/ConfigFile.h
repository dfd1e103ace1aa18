#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The board's configuration file: one `key = value` per line, the keys the
// command line's options without their "--", "#" to the end of a line a
// comment, blank lines passed over.
namespace board {

struct ConfigLine {
    std::string key;
    std::string value;
    int number = 0;  // the line's number in the file, from 1
};

struct ConfigRead {
    std::optional<std::vector<ConfigLine>> lines;
    std::string error;  // "line N: why" (Parse) or "FILE:N: why" (Load)
};

ConfigRead ParseConfigText(std::string_view text);
// The file, when it is a regular file of at most 64 KiB.
ConfigRead LoadConfigFile(const std::string& path);

}  // namespace board
