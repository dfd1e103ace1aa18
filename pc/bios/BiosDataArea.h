#pragma once
#include <cstdint>

#include "pc/machine/FarPtr.h"

// Fields of the BIOS data area at segment 0040h that the stand-in PC keeps.
namespace pc::bda {

inline constexpr uint16_t kSegment = 0x0040;

inline constexpr uint16_t kComBase = 0x00;            // four words: COM1-COM4 base ports
inline constexpr uint16_t kShiftFlags = 0x17;         // bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt
inline constexpr uint16_t kKeyboardHead = 0x1A;       // offset from 0040h of the next key
inline constexpr uint16_t kKeyboardTail = 0x1C;       // offset from 0040h of the next free slot
inline constexpr uint16_t kKeyboardBuffer = 0x1E;     // 16 words: low byte ASCII, high byte scan code
inline constexpr uint16_t kKeyboardBufferEnd = 0x3E;
inline constexpr uint16_t kVideoMode = 0x49;
inline constexpr uint16_t kScreenColumns = 0x4A;      // word
inline constexpr uint16_t kCursorPosition = 0x50;     // page 0: column, then row
inline constexpr uint16_t kCursorShape = 0x60;        // end line, then start line
inline constexpr uint16_t kTickCount = 0x6C;          // dword, ticks since midnight
inline constexpr uint16_t kMidnightFlag = 0x70;       // non-zero once midnight has passed
inline constexpr uint16_t kKeyboardBufferStart = 0x80;
inline constexpr uint16_t kKeyboardBufferLimit = 0x82;
inline constexpr uint16_t kScreenRowsMinusOne = 0x84;

inline constexpr uint32_t kTicksPerDay = 1573040;  // 1800B0h

constexpr FarPtr At(uint16_t offset) { return FarPtr{kSegment, offset}; }

}  // namespace pc::bda
