#pragma once
#include <cstdint>

// An XMS 3.0 driver: int 2Fh AX=4300h answers 80h, AX=4310h gives the entry
// point in ES:BX, and a far call there with AH = function serves 00h (version),
// 08h (free memory), 09h (allocate), 0Ah (free) and 0Bh (move). AX = 1 means
// success, 0 failure with the error in BL (XMS 3.0 specification).
namespace pc::xms {

inline constexpr uint8_t kNotImplemented = 0x80;
inline constexpr uint8_t kOutOfMemory = 0xA0;
inline constexpr uint8_t kOutOfHandles = 0xA1;
inline constexpr uint8_t kInvalidHandle = 0xA2;
inline constexpr uint8_t kBadSourceHandle = 0xA3;
inline constexpr uint8_t kBadSourceOffset = 0xA4;
inline constexpr uint8_t kBadDestinationHandle = 0xA5;
inline constexpr uint8_t kBadDestinationOffset = 0xA6;
inline constexpr uint8_t kBadLength = 0xA7;

// 0 KB installs no driver: 4300h goes unanswered.
void InstallXms(unsigned kilobytes);

}  // namespace pc::xms
