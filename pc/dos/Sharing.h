#pragma once
#include <cstdint>

#include "pc/dos/HostShareLock.h"

// DOS file-sharing rules. An open's mode byte (AL of 3Dh) carries the access in
// bits 2-0 and the sharing mode in bits 6-4.
//
// Between opens with one of the four sharing modes, the later succeeds only when
// its access is not denied by an earlier open and it denies nothing an earlier
// open already has. Compatibility opens agree with each other, in every process:
// two nodes appending to one log both open it that way. Mixing compatibility
// and the sharing modes is refused, except for read-only files opened for
// reading where nobody writes or denies reading; where DOS would raise a
// critical error (a compatibility open after a sharing one) the refusal is the
// ordinary sharing error.
namespace pc::dos {

enum class Access : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };
enum class ShareMode : uint8_t { Compatibility = 0, DenyAll = 1, DenyWrite = 2, DenyRead = 3, DenyNone = 4 };

inline constexpr uint8_t kAccessMask = 0x07;
inline constexpr uint8_t kReservedOpenBit = 0x08;
inline constexpr uint8_t kShareShift = 4;
inline constexpr uint8_t kShareMask = 0x07;

inline Access AccessOf(uint8_t openMode) { return Access(openMode & kAccessMask); }
inline ShareMode ShareModeOf(uint8_t openMode) { return ShareMode((openMode >> kShareShift) & kShareMask); }
bool ValidOpenMode(uint8_t openMode);

host::ShareClaim ClaimOf(Access access, ShareMode mode);
enum class FileAttribute { Writable, ReadOnly };
bool OpenAllowed(const host::ShareClaim& mine, const host::ShareClaim& others, FileAttribute attribute);

}  // namespace pc::dos
