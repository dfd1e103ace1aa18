#pragma once
#include <cstdint>

// The kit's key codes: one byte per key, 0 for none. Characters keep their own
// code; extended local keys and the caller's cursor sequences become 128 + scan.
namespace door::keys {

inline constexpr uint8_t kNone = 0;
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kEsc = 27;
inline constexpr uint8_t kF1 = 187;
inline constexpr uint8_t kF10 = 196;
inline constexpr uint8_t kHome = 199;
inline constexpr uint8_t kUp = 200;
inline constexpr uint8_t kPgUp = 201;
inline constexpr uint8_t kLeft = 203;
inline constexpr uint8_t kRight = 205;
inline constexpr uint8_t kEnd = 207;
inline constexpr uint8_t kDown = 208;
inline constexpr uint8_t kPgDn = 209;
inline constexpr uint8_t kIns = 210;
inline constexpr uint8_t kDel = 211;
inline constexpr uint8_t kAltQ = 144;
inline constexpr uint8_t kAltT = 148;
inline constexpr uint8_t kAltS = 159;
inline constexpr uint8_t kAltG = 162;
inline constexpr uint8_t kAltH = 163;
inline constexpr uint8_t kAltJ = 164;
inline constexpr uint8_t kAltL = 166;
inline constexpr uint8_t kAltC = 174;

}  // namespace door::keys
