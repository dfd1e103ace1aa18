#include "board/ssh/LoginPassword.h"

#include "board/TextFile.h"

namespace board::ssh {
namespace {

// A password file holds one line; anything this long is no such file.
constexpr size_t kLongestFile = 4096;

}  // namespace

LoginPassword ReadLoginPassword(const std::filesystem::path& file) {
    TextFileRead read = ReadTextFile(file.string(), kLongestFile);
    if (!read.text) return {"", "--ssh-password " + read.error};
    std::string name = "--ssh-password " + file.string() + ": ";
    if (read.othersMayAccess) return {"", name + "group or others may read it (chmod 600 it)"};
    std::string line = read.text->substr(0, read.text->find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return {"", name + "the first line, the password, is empty"};
    return {line, ""};
}

bool SamePassword(std::string_view given, std::string_view wanted) {
    if (wanted.empty()) return false;
    unsigned difference = given.size() != wanted.size();
    for (size_t i = 0; i < given.size(); ++i) difference |= unsigned(given[i] ^ wanted[i % wanted.size()]);
    return difference == 0;
}

}  // namespace board::ssh
