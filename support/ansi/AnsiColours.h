#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The SGR colour texts sent to the caller, without their final "m".
namespace support::ansi {

// Entry k: the ANSI colour digit of PC colour k.
inline constexpr std::string_view kAnsiColourDigits = "04261537";

// 0-15 the PC colours, 128-143 the same blinking.
std::string AnsiForeground(uint8_t colour);
// 0-7.
std::string AnsiBackground(uint8_t colour);

}  // namespace support::ansi
