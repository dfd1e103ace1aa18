#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The log's CP437 text for the sysop's terminal, which it must never drive:
// every control byte is shown as \xHH.
namespace logview {

// What the terminal takes, from the locale's codeset: UTF-8; CP437 itself; or
// another 8-bit set, where 80h-9Fh are controls (ISO 8859's C1) and so escaped too.
enum class Codeset { Utf8, Cp437, Other };
Codeset LocaleCodeset();

std::string ForTerminal(std::string_view cp437, Codeset codeset);
// How many columns a text ForTerminal gave takes on that terminal.
size_t Columns(std::string_view shown, Codeset codeset);

}  // namespace logview
