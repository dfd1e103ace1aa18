#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Code page 437, the PC's character set, and Unicode. Every byte has a glyph,
// the control range too (01h is a smiling face, 18h-1Bh arrows); 00h is blank.
namespace host {

char32_t Cp437ToUnicode(uint8_t character);
std::string Cp437ToUtf8(uint8_t character);
// The byte whose glyph is this code point; the ASCII byte where two share a glyph.
std::optional<uint8_t> UnicodeToCp437(char32_t codePoint);

}  // namespace host
