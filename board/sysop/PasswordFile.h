#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The sysop's password as an Argon2id hash (libsodium's crypto_pwhash_str, its
// text holding the salt and the cost) in one file in the board's home, mode
// 0600, replaced whole by `varnoll-board passwd`; no password is ever kept.
namespace board::sysop {

inline constexpr const char* kPasswordFileName = "sysop-password";

std::filesystem::path PasswordPath(const std::filesystem::path& home);

struct PasswordRead {
    std::optional<std::string> hash;  // none: no sysop page
    std::string error;                // why, when the file is there but cannot be used
};
// A file that others may read, or that holds no Argon2id hash, is refused.
PasswordRead ReadPasswordFile(const std::filesystem::path& path);

// Hashes the password and writes the file; empty when done, else why not.
std::string SetPassword(const std::filesystem::path& path, std::string_view password);

// Whether the password is the one the hash was made from. Slow on purpose
// (tens of milliseconds and 64 MiB): never on the board's loop.
bool PasswordMatches(const std::string& hash, std::string_view password);

}  // namespace board::sysop
