#pragma once
#include <cstdint>
#include <functional>
#include <string>

// File-sharing claims that every process on the host sees, as DOS asks for them;
// the host side carries them out (host/ShareLock.cpp). Each open of a host
// file holds shared open-file-description locks on bytes of a side lock file
// named after the file's device and inode, in a folder only the user running
// the doors may use (ShareLockDirectory()). One byte stands for each thing an
// open can have or deny; a short exclusive lock on the guard byte makes testing
// the others' claims and taking one's own a single step. The locks belong to the
// open, so they vanish when it is closed or its process ends: nothing goes stale.
// The data file itself is never locked and needs no write access.
namespace pc::dos::host {

// $XDG_RUNTIME_DIR/varnoll-share when that is set, else /tmp/varnoll-share-UID:
// made mode 0700, and used only while it is a folder (no link) of this user
// with no access for anyone else; lock files in it only while they are this
// user's regular files.
std::string ShareLockDirectory();

// What one open has, or denies to the others.
struct ShareClaim {
    bool read = false;
    bool write = false;
    bool denyRead = false;
    bool denyWrite = false;
    bool compatibility = false;  // opened in compatibility mode
    bool shared = false;         // opened with one of the four sharing modes
};

enum class ClaimResult { Taken, Refused, Unavailable };

// A claim that was taken: its lock descriptor, the lock file's path and the
// process that took it. A forked child shares the lock's open description, so
// only the taking process may give the claim up; another merely closes its copy.
struct ShareHold {
    int lock = -1;
    std::string path;
    int owner = 0;
};

struct ClaimOutcome {
    ClaimResult result = ClaimResult::Unavailable;
    ShareHold hold;  // valid while Taken
};

// Under the guard: learns which claims other opens of the same file hold (each
// field true when at least one open holds it), asks `allowed`, and takes `claim`
// when it answers yes. Unavailable: no lock file could be used.
ClaimOutcome ClaimShare(uint64_t device, uint64_t inode, const ShareClaim& claim,
                        const std::function<bool(const ShareClaim& others)>& allowed);
// Gives the claim up; removes the lock file when no open holds it any more.
void ReleaseShare(ShareHold& hold);

}  // namespace pc::dos::host
