#pragma once
#include <cstdint>

// The port layer's one status word. Operations leave their result here and
// callers test it right after the call; the interrupt handler never writes it.
namespace comm {

inline constexpr uint16_t kSuccess = 0;
inline constexpr uint16_t kNoMemory = 8;
inline constexpr uint16_t kNoFreePosition = 2900;  // no PortTable position or interrupt slot
inline constexpr uint16_t kOverrunError = 2901;
inline constexpr uint16_t kParityError = 2902;
inline constexpr uint16_t kFramingError = 2903;
inline constexpr uint16_t kCharactersLost = 2921;  // receive buffer full, or a character refused
inline constexpr uint16_t kNothingWaiting = 2922;
inline constexpr uint16_t kTimedOut = 2923;
inline constexpr uint16_t kNoFossil = 2950;
inline constexpr uint16_t kFossilLineNotAnswered = 8900;
inline constexpr uint16_t kBadBufferSize = 8901;
inline constexpr uint16_t kFossilBadBaud = 8903;
inline constexpr uint16_t kFossilFlowNeedsRtsAndCts = 8904;
inline constexpr uint16_t kNoDriver = 8905;
inline constexpr uint16_t kNoUart = 8906;
inline constexpr uint16_t kFossilBadParity = 8907;
inline constexpr uint16_t kBadThresholds = 18901;
inline constexpr uint16_t kBadBaud = 18903;
inline constexpr uint16_t kBadArgument = 18904;
inline constexpr uint16_t kFossilUnsupported = 18911;

// A condition met on an open port during normal work is reported as this plus
// its code (12922 for an empty receive buffer).
inline constexpr uint16_t kReportedCondition = 10000;

uint16_t GetCommStatus();
void SetCommStatus(uint16_t code);

}  // namespace comm
