#pragma once
#include <cstdint>

// Critical errors: DOS asks the int 24h handler what to do when a device
// fails (the interrupt list's INT 24). AH describes the failed operation, AL
// the drive, DI the error code; the handler answers in AL.
namespace pc::dos {

inline constexpr uint8_t kCriticalErrorVector = 0x24;
inline constexpr uint16_t kDriveNotReady = 0x0002;
// 59h's "fail on INT 24": what a function returns when the answer was Fail.
inline constexpr uint16_t kFailOnCriticalError = 0x53;

enum class CriticalAnswer : uint8_t { Ignore = 0, Retry = 1, Abort = 2, Fail = 3 };

// A handler that returns AX unchanged has not answered: Fail, as no prompt can
// be shown on the stand-in's behalf. (An Ignore for drive A: looks the same.)
CriticalAnswer RaiseCriticalError(uint8_t drive, uint16_t error);

}  // namespace pc::dos
