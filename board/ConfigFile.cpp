#include "board/ConfigFile.h"

#include "board/TextFile.h"

namespace board {
namespace {

constexpr size_t kLargestConfigFile = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r";

std::string_view Trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

ConfigRead ParseConfigText(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<ConfigLine> lines;
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string_view whole = text.substr(start, end - start);
        std::string_view line = Trimmed(whole.substr(0, whole.find('#')));
        start = end + 1;
        ++number;
        if (line.empty()) continue;
        size_t equals = line.find('=');
        std::string_view key = Trimmed(line.substr(0, equals));
        if (equals == std::string_view::npos || key.empty())
            return {std::nullopt, "line " + std::to_string(number) + ": " + std::string(line) + ": not key = value"};
        lines.push_back({std::string(key), std::string(Trimmed(line.substr(equals + 1))), number});
    }
    return {lines, ""};
}

ConfigRead LoadConfigFile(const std::string& path) {
    TextFileRead file = ReadTextFile(path, kLargestConfigFile);
    if (!file.text) return {std::nullopt, file.error};
    ConfigRead read = ParseConfigText(*file.text);
    // "line 3: ..." becomes "FILE:3: ...", as compilers name a place in a file.
    if (!read.lines) read.error = path + ":" + read.error.substr(std::string_view("line ").size());
    return read;
}

}  // namespace board
