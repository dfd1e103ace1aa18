/*
 * Builds the display text for numbers, dates and times, pads, centres and upper-cases strings, and
 * parses numbers typed as text. Date and time are asked of DOS through interrupt 21h on each call,
 * so nothing is cached between calls. The date and time texts are assembled from FormatNumber,
 * TwoDigits and the two name tables. The only shared data are those constant tables.
 */
#include "support/format/Format.h"

#include "pc/machine/Machine.h"
#include "pc/machine/Registers.h"

namespace support {

const std::array<std::string_view, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
const std::array<std::string_view, 12> kMonthNames = {"January", "February", "March",     "April",
                                                      "May",     "June",     "July",      "August",
                                                      "September", "October", "November", "December"};

namespace {

constexpr uint8_t kDosVector = 0x21;
constexpr uint8_t kGetDate = 0x2A;
constexpr uint8_t kGetTime = 0x2C;

struct Date {
    unsigned year, month, day, dayOfWeek;
};

struct TimeOfDay {
    unsigned hour, minute, second;
};

// Function 2Ah answers with the year in CX, the month in DH, the day in DL and the weekday in AL.
// One call supplies all four, so they belong to the same day.
Date ReadDate() {
    pc::Registers registers;
    registers.SetAh(kGetDate);
    pc::Intr(kDosVector, registers);
    return {registers.cx, registers.dh(), registers.dl(), registers.al()};
}

// Function 2Ch gives hour and minute in CH and CL and seconds in DH; the hundredths in DL are
// dropped.
TimeOfDay ReadTime() {
    pc::Registers registers;
    registers.SetAh(kGetTime);
    pc::Intr(kDosVector, registers);
    return {registers.ch(), registers.cl(), registers.dh()};
}

// A leading zero below 10.
std::string TwoDigits(unsigned value) { return {char('0' + value / 10 % 10), char('0' + value % 10)}; }

// DOS never hands out a day or month outside its range; a stand-in that did
// must not make the name tables read past their ends.
std::string_view DayName(unsigned dayOfWeek) { return dayOfWeek < kDayNames.size() ? kDayNames[dayOfWeek] : ""; }
std::string_view MonthName(unsigned month) {
    return month >= 1 && month <= kMonthNames.size() ? kMonthNames[month - 1] : "";
}

// Accepts hexadecimal digits whatever the base, so the caller must still compare the result with
// its base. -1 marks any other character.
int DigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

}  // namespace

Text FormatNumber(int32_t value, uint8_t width) {
    std::string digits = std::to_string(value);
    // The sign counts towards the width: -5 at width 4 gets two blanks. Width 0 never pads.
    if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
    return digits;
}

int16_t ParseNumber(std::string_view text) {
    // Only leading blanks are skipped; one after the digits fails as a digit and makes the whole
    // result 0.
    size_t at = text.find_first_not_of(' ');
    if (at == std::string_view::npos) return 0;
    bool negative = false;
    // The increment steps past either sign, but only "-" sets the flag.
    if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
    int base = 10;
    if (at < text.size() && text[at] == '$') {
        base = 16;
        ++at;
    }
    if (at == text.size()) return 0;
    int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        int digit = DigitValue(text[at]);
        if (digit < 0 || digit >= base) return 0;
        magnitude = magnitude * base + digit;
        // The limit is one above INT32_MAX so that -2147483648 gets through; the same magnitude
        // without a minus is refused after the loop. Testing at each digit also keeps a long digit
        // string from overflowing the 64-bit sum.
        if (magnitude > int64_t(INT32_MAX) + 1) return 0;
    }
    int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) return 0;
    // Keeps the low 16 bits: "40000" gives -25536 and "$FFFF" gives -1.
    return int16_t(uint16_t(uint64_t(value)));
}

Text PadText(std::string_view text, uint8_t length, char fill) {
    Text result = text.substr(0, length);
    result.Resize(length, fill);
    return result;
}

Text CentreText(std::string_view text, uint8_t length, char fill) {
    // Eight characters into five: the excess is 3, so one goes on the left and two on the right.
    if (text.size() > length) return text.substr((text.size() - length) / 2, length);
    // Three characters in eight leave 5 blanks: 2 on the left, and Resize adds the other 3 on the
    // right.
    size_t left = (length - text.size()) / 2;
    Text result = std::string(left, fill);
    result += text;
    result.Resize(length, fill);
    return result;
}

Text TimeOfDayText(char) {
    TimeOfDay now = ReadTime();
    Text result = FormatNumber(int32_t(now.hour), 0);
    result += ":";
    result += TwoDigits(now.minute);
    result += ":";
    result += TwoDigits(now.second);
    return result;
}

Text DateText(char style) {
    Date today = ReadDate();
    Text result;
    if (style == 'L' || style == 'l') {
        result = DayName(today.dayOfWeek);
        result += " ";
        result += MonthName(today.month);
        result += " ";
        result += FormatNumber(int32_t(today.day), 0);
        result += ", ";
        result += FormatNumber(int32_t(today.year), 4);
        return result;
    }
    // An empty day name is fine here, since substr at position 0 of an empty view gives an empty
    // view.
    result = DayName(today.dayOfWeek).substr(0, 3);
    result += " ";
    result += FormatNumber(int32_t(today.year), 4);
    result += "-";
    result += TwoDigits(today.month);
    result += "-";
    result += TwoDigits(today.day);
    return result;
}

Text UpperCaseText(std::string_view text) {
    // Cut to the longest Text first, so no more is converted than the result can hold. Only a to z
    // change; other bytes stay as they are.
    std::string upper(text.substr(0, Text::kMax));
    for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    return upper;
}

}  // namespace support
