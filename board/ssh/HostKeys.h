#pragma once
#include <filesystem>
#include <string>
#include <vector>

// The board's SSH host keys in its home: ed25519 and RSA, made at the first
// start and kept from then on. A caller checks the fingerprints the board
// prints against what the client shows at the first call.
namespace board::ssh {

inline constexpr int kRsaBits = 3072;

struct HostKey {
    std::filesystem::path path;  // the private key, OpenSSH's format, mode 0600
    std::string kind;            // "ED25519", "RSA"
    std::string fingerprint;     // "SHA256:..." as ssh-keygen -lf shows it
};

struct HostKeys {
    std::vector<HostKey> keys;
    std::string error;  // one line for the sysop; empty when both keys are there
};

// Makes the keys that are missing and reads both. A key file that exists is
// never written: one that cannot be read, or that others may read, is an error.
HostKeys PrepareHostKeys(const std::filesystem::path& home);

}  // namespace board::ssh
