#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The SGR colour texts the door sends to the caller. Callers append the final
// "m" themselves, so a foreground and a background can share one sequence.
namespace support::ansi {

// Entry k is the ANSI colour digit of PC colour k: the PC numbers blue as 1 and
// red as 4, ANSI the other way round.
inline constexpr std::string_view kAnsiColourDigits = "04261537";

// 0-15 the PC colours, 128-143 the same colours blinking.
std::string AnsiForeground(uint8_t colour);
// 0-7.
std::string AnsiBackground(uint8_t colour);

// The PC colour (0-7) an ANSI colour digit 0-7 stands for.
uint8_t PcColourOfAnsiDigit(int digit);

}  // namespace support::ansi
