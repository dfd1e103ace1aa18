#pragma once
#include <string>

// The characters that end a program name or a file name in a command line,
// and the blanks between words.
namespace shell {

inline constexpr const char* kDelimiters = ";,=+/\"[]|<> \t";

inline size_t SkipBlanks(const std::string& text, size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at;
}

}  // namespace shell
