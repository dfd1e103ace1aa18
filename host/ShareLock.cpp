#include "pc/dos/HostShareLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "host/SysopNotice.h"

namespace pc::dos::host {
namespace {

// Byte offsets in the lock file.
enum LockByte : off_t {
    kGuard = 0,
    kHasRead = 1,
    kHasWrite = 2,
    kDeniesRead = 3,
    kDeniesWrite = 4,
    kCompatibility = 5,
    kShared = 6,
    kClaimBytes = 6,
};

bool SetLock(int descriptor, short type, off_t byte, int command) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    while (::fcntl(descriptor, command, &lock) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// True when another open holds a shared lock on the byte, or when the lock cannot
// be asked about: a claim nobody can see must count as held.
bool HeldByOthers(int descriptor, off_t byte) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    if (::fcntl(descriptor, F_OFD_GETLK, &lock) != 0) return true;
    return lock.l_type != F_UNLCK;
}

std::string LockPath(const std::string& directory, uint64_t device, uint64_t inode) {
    char name[64];
    std::snprintf(name, sizeof name, "/%llx-%llx.lck", (unsigned long long)device, (unsigned long long)inode);
    return directory + name;
}

// Once per folder: a folder that is not ours leaves every writer refused,
// and the sysop must know why.
void TellOnce(const std::string& directory, const std::string& why) {
    static std::set<std::string> told;
    if (told.insert(directory).second)
        ::host::TellSysop(directory + " " + why + ": files cannot be shared; set XDG_RUNTIME_DIR or remove it");
}

// Ours and no one else's: a stranger who made the folder first, or a link
// to elsewhere, could see, hold or plant every lock.
bool PrivateDirectory(const std::string& directory) {
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        TellOnce(directory, std::string("cannot be made (") + std::strerror(errno) + ")");
        return false;
    }
    struct stat status;
    if (::lstat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        TellOnce(directory, "is not a folder");
        return false;
    }
    if (status.st_uid != ::geteuid()) {
        TellOnce(directory, "belongs to user " + std::to_string(status.st_uid));
        return false;
    }
    if ((status.st_mode & 077) != 0 && ::chmod(directory.c_str(), 0700) != 0) {
        TellOnce(directory, "is open to others");
        return false;
    }
    return true;
}

// A lock file is ours and a plain file, whatever stood at its name.
bool OwnLockFile(int descriptor) {
    struct stat status;
    return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

// Each node creates the lock file when it finds none and removes it when it gives
// the last claim up, so between two of our steps another node may have made it
// (EEXIST) and removed it again (ENOENT). Those races pass; only another error
// means the lock file cannot be had.
constexpr int kLockFileAttempts = 1000;

// Opens the existing lock file first, never through a link, and keeps it only
// when it is this user's plain file.
int OpenLockFile(const std::string& path) {
    for (int attempt = 0; attempt < kLockFileAttempts; ++attempt) {
        int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (descriptor < 0 && errno == ENOENT)
            descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor >= 0) {
            if (OwnLockFile(descriptor)) return descriptor;
            ::close(descriptor);
            return -1;
        }
        if (errno != EEXIST && errno != ENOENT) return -1;
    }
    return -1;
}

// The lock file may have been removed by the last holder between our open and our
// guard; then the claim would land on a file nobody else looks at.
bool StillLinked(int descriptor, const std::string& path) {
    struct stat held, named;
    if (::fstat(descriptor, &held) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

int GuardedLockFile(const std::string& path) {
    for (int attempt = 0; attempt < kLockFileAttempts; ++attempt) {
        int descriptor = OpenLockFile(path);
        if (descriptor < 0) return -1;
        if (!SetLock(descriptor, F_WRLCK, kGuard, F_OFD_SETLKW)) {
            ::close(descriptor);
            return -1;
        }
        if (StillLinked(descriptor, path)) return descriptor;
        ::close(descriptor);
    }
    return -1;
}

ShareClaim OthersClaims(int descriptor) {
    ShareClaim others;
    others.read = HeldByOthers(descriptor, kHasRead);
    others.write = HeldByOthers(descriptor, kHasWrite);
    others.denyRead = HeldByOthers(descriptor, kDeniesRead);
    others.denyWrite = HeldByOthers(descriptor, kDeniesWrite);
    others.compatibility = HeldByOthers(descriptor, kCompatibility);
    others.shared = HeldByOthers(descriptor, kShared);
    return others;
}

bool TakeClaim(int descriptor, const ShareClaim& claim) {
    const std::pair<bool, off_t> bytes[] = {{claim.read, kHasRead},           {claim.write, kHasWrite},
                                            {claim.denyRead, kDeniesRead},     {claim.denyWrite, kDeniesWrite},
                                            {claim.compatibility, kCompatibility}, {claim.shared, kShared}};
    for (auto [wanted, byte] : bytes) {
        if (wanted && !SetLock(descriptor, F_RDLCK, byte, F_OFD_SETLK)) return false;
    }
    return true;
}

// With the guard held and the own claims given up: removes the lock file when no
// other open holds a claim on it, then closes it.
void CloseTidily(int descriptor, const std::string& path) {
    bool inUse = false;
    for (off_t byte = kHasRead; byte <= kShared; ++byte) inUse = inUse || HeldByOthers(descriptor, byte);
    if (!inUse && StillLinked(descriptor, path)) ::unlink(path.c_str());
    ::close(descriptor);
}

}  // namespace

std::string ShareLockDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/varnoll-share";
    return "/tmp/varnoll-share-" + std::to_string(::geteuid());
}

ClaimOutcome ClaimShare(uint64_t device, uint64_t inode, const ShareClaim& claim,
                        const std::function<bool(const ShareClaim& others)>& allowed) {
    std::string directory = ShareLockDirectory();
    if (!PrivateDirectory(directory)) return {};
    std::string path = LockPath(directory, device, inode);
    int descriptor = GuardedLockFile(path);
    if (descriptor < 0) return {};
    if (!allowed(OthersClaims(descriptor))) {
        CloseTidily(descriptor, path);
        return {ClaimResult::Refused, {}};
    }
    bool taken = TakeClaim(descriptor, claim);
    SetLock(descriptor, F_UNLCK, kGuard, F_OFD_SETLK);
    if (!taken) {
        ::close(descriptor);
        return {};
    }
    return {ClaimResult::Taken, {descriptor, path, int(::getpid())}};
}

void ReleaseShare(ShareHold& hold) {
    if (hold.lock < 0) return;
    if (hold.owner == int(::getpid()) && SetLock(hold.lock, F_WRLCK, kGuard, F_OFD_SETLKW)) {
        struct flock all {};
        all.l_type = F_UNLCK;
        all.l_whence = SEEK_SET;
        all.l_start = kHasRead;
        all.l_len = kClaimBytes;
        ::fcntl(hold.lock, F_OFD_SETLK, &all);
        CloseTidily(hold.lock, hold.path);
    } else {
        ::close(hold.lock);
    }
    hold = ShareHold{};
}

}  // namespace pc::dos::host
