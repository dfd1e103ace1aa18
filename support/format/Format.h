#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "support/text/ShortString.h"

// Numbers, the time of day and the date as the door shows them.
namespace support {

// Indexed by the DOS day of the week, 0 = Sunday.
extern const std::array<std::string_view, 7> kDayNames;
// Indexed by month - 1.
extern const std::array<std::string_view, 12> kMonthNames;

// Decimal, "-" when negative, right-aligned with blanks to at least width; never cut.
Text FormatNumber(int32_t value, uint8_t width);
// Decimal or "$" hexadecimal with an optional sign; the low 16 bits as a signed
// number. Anything malformed, or beyond a signed 32-bit number, gives 0.
int16_t ParseNumber(std::string_view text);
// Exactly length characters: the text left-aligned, cut on the right, filled.
Text PadText(std::string_view text, uint8_t length, char fill);
// Exactly length characters: the text centred, the odd character of margin on
// the right; a text too long loses its odd character on the right as well.
Text CentreText(std::string_view text, uint8_t length, char fill);
// "E": hour without a leading zero, then ":mm:ss".
Text TimeOfDayText(char style);
// "L": "Sunday January 5, 1997"; "M": "Sun 1997-01-05"; either case.
Text DateText(char style);
Text UpperCaseText(std::string_view text);

}  // namespace support
