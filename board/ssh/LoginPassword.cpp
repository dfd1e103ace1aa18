#include "board/ssh/LoginPassword.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace board::ssh {

LoginPassword ReadLoginPassword(const std::filesystem::path& file) {
    std::string name = "--ssh-password " + file.string() + ": ";
    struct stat status {};
    if (stat(file.c_str(), &status) != 0) return {"", name + std::strerror(errno)};
    if (!S_ISREG(status.st_mode)) return {"", name + "not a file"};
    if (status.st_mode & (S_IRWXG | S_IRWXO)) return {"", name + "group or others may read it (chmod 600 it)"};
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {"", name + "cannot be read"};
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
