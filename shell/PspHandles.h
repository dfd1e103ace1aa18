#pragma once
#include <cstdint>

// The program's handle table in its PSP, as the swap engine hides it from the
// child and gives it back.
namespace shell {

inline constexpr uint16_t kPspHandleTable = 0x18;
inline constexpr uint16_t kPspHandleCount = 0x32;
inline constexpr uint16_t kPspHandlePointer = 0x34;
inline constexpr uint16_t kHandles = 20;
inline constexpr uint8_t kClosed = 0xFF;

}  // namespace shell
