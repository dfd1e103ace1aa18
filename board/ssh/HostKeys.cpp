#include "board/ssh/HostKeys.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace board::ssh {
namespace {

struct KeyKind {
    const char* file;
    const char* kind;
    ssh_keytypes_e type;
    int bits;
};
constexpr KeyKind kKinds[] = {
    {"ssh_host_ed25519_key", "ED25519", SSH_KEYTYPE_ED25519, 0},
    {"ssh_host_rsa_key", "RSA", SSH_KEYTYPE_RSA, kRsaBits},
};

using Key = std::unique_ptr<ssh_key_struct, decltype(&ssh_key_free)>;
constexpr mode_t kPrivate = 0600;

std::string Failure(const std::filesystem::path& path, const std::string& why) {
    return "the SSH host key " + path.string() + ": " + why;
}

// Written to a file of its own and linked into place, so a key file is either
// whole or not there, and one that appeared meanwhile is not replaced.
std::string MakeKey(const KeyKind& kind, const std::filesystem::path& path) {
    ssh_key made = nullptr;
    if (ssh_pki_generate(kind.type, kind.bits, &made) != SSH_OK) return Failure(path, "cannot be made");
    Key key(made, ssh_key_free);
    char* text = nullptr;
    if (ssh_pki_export_privkey_base64(key.get(), nullptr, nullptr, nullptr, &text) != SSH_OK)
        return Failure(path, "cannot be written out");
    std::string contents(text);
    ssh_string_free_char(text);
    std::filesystem::path temporary = path.string() + ".new";
    int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivate);
    if (descriptor < 0) return Failure(temporary, std::strerror(errno));
    bool written = write(descriptor, contents.data(), contents.size()) == ssize_t(contents.size()) &&
                   fsync(descriptor) == 0;
    close(descriptor);
    bool placed = written && link(temporary.c_str(), path.c_str()) == 0;
    int linkError = errno;
    unlink(temporary.c_str());
    if (!written) return Failure(temporary, "cannot be written");
    if (!placed && linkError != EEXIST) return Failure(path, std::strerror(linkError));
    return "";
}

std::string Fingerprint(ssh_key key) {
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0) return "";
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    ssh_clean_pubkey_hash(&hash);
    std::string fingerprint = text ? text : "";
    ssh_string_free_char(text);
    return fingerprint;
}

std::string ReadKey(const KeyKind& kind, const std::filesystem::path& path, HostKey& out) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return Failure(path, std::strerror(errno));
    if (status.st_mode & (S_IRWXG | S_IRWXO)) return Failure(path, "others may read it (chmod 600 it)");
    ssh_key read = nullptr;
    if (ssh_pki_import_privkey_file(path.c_str(), nullptr, nullptr, nullptr, &read) != SSH_OK)
        return Failure(path, "not a private key libssh reads");
    Key key(read, ssh_key_free);
    if (ssh_key_type(key.get()) != kind.type) return Failure(path, std::string("not an ") + kind.kind + " key");
    out = HostKey{path, kind.kind, Fingerprint(key.get())};
    return "";
}

}  // namespace

HostKeys PrepareHostKeys(const std::filesystem::path& home) {
    HostKeys result;
    std::error_code error;
    std::filesystem::create_directories(home, error);
    if (error) return {{}, "cannot make " + home.string() + ": " + error.message()};
    for (const KeyKind& kind : kKinds) {
        std::filesystem::path path = home / kind.file;
        std::string fault;
        if (!std::filesystem::exists(path, error)) fault = MakeKey(kind, path);
        HostKey key;
        if (fault.empty()) fault = ReadKey(kind, path, key);
        if (!fault.empty()) return {{}, fault};
        result.keys.push_back(key);
    }
    return result;
}

}  // namespace board::ssh
