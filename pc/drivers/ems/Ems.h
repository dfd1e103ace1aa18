#pragma once
#include <cstdint>

// An EMS 4.0 memory manager on int 67h (LIM EMS 4.0; the interrupt list's
// 67h/40h-46h): a 64 KB page frame of four 16 KB physical pages at D000h, and
// the device header's name "EMMXXXX0" at offset 0Ah of the vector's segment,
// where programs look for it. Status comes back in AH.
namespace pc::ems {

inline constexpr uint8_t kEmsVector = 0x67;
inline constexpr uint16_t kDeviceSegment = 0xE000;
inline constexpr uint16_t kPageFrameSegment = 0xD000;
inline constexpr uint32_t kPageBytes = 0x4000;
inline constexpr int kPhysicalPages = 4;

// Status codes.
inline constexpr uint8_t kSuccess = 0x00;
inline constexpr uint8_t kInvalidHandle = 0x83;
inline constexpr uint8_t kUndefinedFunction = 0x84;
inline constexpr uint8_t kNoHandlesLeft = 0x85;
inline constexpr uint8_t kMoreThanExist = 0x87;
inline constexpr uint8_t kMoreThanFree = 0x88;
inline constexpr uint8_t kZeroPages = 0x89;
inline constexpr uint8_t kInvalidLogicalPage = 0x8A;
inline constexpr uint8_t kInvalidPhysicalPage = 0x8B;

// 0 KB leaves int 67h at the BIOS default: no driver.
void InstallEms(unsigned kilobytes);

}  // namespace pc::ems
