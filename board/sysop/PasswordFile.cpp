/*
 * Stores the sysop's password as a hash, reads that hash back and tests a password against it.
 * SetPassword ends the file with a newline and ReadPasswordFile takes it off again, so
 * PasswordMatches is to be given the bare hash.
 */
#include "board/sysop/PasswordFile.h"

#include <sodium.h>

#include "board/TextFile.h"
#include "board/sysop/SmallFiles.h"

namespace board::sysop {
namespace {

constexpr size_t kFileLimit = crypto_pwhash_STRBYTES + 2;
constexpr std::string_view kArgon2id = "$argon2id$";

}  // namespace

std::filesystem::path PasswordPath(const std::filesystem::path& home) { return home / kPasswordFileName; }

PasswordRead ReadPasswordFile(const std::filesystem::path& path) {
    TextFileRead file = ReadTextFile(path.string(), kFileLimit, Links::Refuse);
    // No file gives neither hash nor error, which tells "no password set" from a file that is
    // there but refused.
    if (file.missing) return {};
    if (!file.text) return {std::nullopt, file.error};
    if (file.othersMayAccess) return {std::nullopt, path.string() + ": group or others may read it (chmod 600 it)"};
    std::string hash = *file.text;
    if (hash.ends_with('\n')) hash.pop_back();
    if (!hash.starts_with(kArgon2id) || hash.find_first_of("\n\r") != std::string::npos)
        return {std::nullopt, path.string() + ": holds no password hash (set one with varnoll-board passwd)"};
    return {hash, ""};
}

std::string SetPassword(const std::filesystem::path& path, std::string_view password) {
    if (sodium_init() < 0) return "libsodium cannot start";
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return "out of memory while hashing the password";
    return WriteAtomically(path, std::string(hash) + "\n");
}

bool PasswordMatches(const std::string& hash, std::string_view password) {
    // sodium_init returns 1 when the library is already running, so only a negative result is a
    // failure and calling it every time is harmless.
    if (sodium_init() < 0) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace board::sysop
