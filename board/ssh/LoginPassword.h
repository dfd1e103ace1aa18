#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// --ssh-password FILE: the one password every SSH caller must give.
namespace board::ssh {

struct LoginPassword {
    std::string password;
    std::string error;  // one line for the sysop; empty when the password was read
};

// The file's first line. Refused when group or others may read the file (a
// password they could read protects nothing), or when the line is empty.
LoginPassword ReadLoginPassword(const std::filesystem::path& file);

// Compared in a time that depends on the given password's length only, so the
// time a refusal takes tells nothing of the wanted one.
bool SamePassword(std::string_view given, std::string_view wanted);

}  // namespace board::ssh
