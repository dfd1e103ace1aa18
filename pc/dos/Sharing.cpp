/*
 * Decides whether a file may be opened beside the opens that already exist. ValidOpenMode screens
 * the mode byte, ClaimOf turns it into flags, and OpenAllowed compares the new claim with the
 * others' claim. No state is kept here.
 */
#include "pc/dos/Sharing.h"

namespace pc::dos {

bool ValidOpenMode(uint8_t openMode) {
    // 0x42, read and write with deny none, passes. 0x03 fails on its access and 0x52 on its
    // sharing mode. Bit 7 plays no part.
    if (openMode & kReservedOpenBit) return false;
    if ((openMode & kAccessMask) > uint8_t(Access::ReadWrite)) return false;
    return ((openMode >> kShareShift) & kShareMask) <= uint8_t(ShareMode::DenyNone);
}

host::ShareClaim ClaimOf(Access access, ShareMode mode) {
    host::ShareClaim claim;
    claim.read = access != Access::Write;
    claim.write = access != Access::Read;
    claim.compatibility = mode == ShareMode::Compatibility;
    claim.shared = !claim.compatibility;
    claim.denyRead = mode == ShareMode::DenyAll || mode == ShareMode::DenyRead;
    claim.denyWrite = mode == ShareMode::DenyAll || mode == ShareMode::DenyWrite;
    return claim;
}

namespace {

// The check runs both ways: my access against their denials, then my denials against the access
// they already have. A claim with no flags set agrees with everything.
bool SharedModesAgree(const host::ShareClaim& mine, const host::ShareClaim& others) {
    if (mine.read && others.denyRead) return false;
    if (mine.write && others.denyWrite) return false;
    if (mine.denyRead && others.read) return false;
    if (mine.denyWrite && others.write) return false;
    return true;
}

// A read-only file read by everybody cannot be harmed by either kind of open.
bool ReadOnlyReaders(const host::ShareClaim& mine, const host::ShareClaim& others, FileAttribute attribute) {
    return attribute == FileAttribute::ReadOnly && !mine.write && !mine.denyRead && !others.write &&
           !others.denyRead;
}

}  // namespace

bool OpenAllowed(const host::ShareClaim& mine, const host::ShareClaim& others, FileAttribute attribute) {
    // The others' shared and compatibility flags are tested separately, so a claim that carries
    // both is refused from either side unless the read-only exception applies.
    if (mine.compatibility) return !others.shared || ReadOnlyReaders(mine, others, attribute);
    if (others.compatibility && !ReadOnlyReaders(mine, others, attribute)) return false;
    return SharedModesAgree(mine, others);
}

}  // namespace pc::dos
