#include "comm/Dates.h"

namespace comm {
namespace {

constexpr uint16_t kFirstYear = 1900;
constexpr uint16_t kLastYear = 2078;

uint16_t ExpandYear(uint16_t year) {
    if (year >= 100) return year;
    uint16_t expanded = uint16_t(1900 + year);
    return expanded < kYearPivot ? uint16_t(2000 + year) : expanded;
}

}  // namespace

bool IsLeapYear(uint16_t year) {
    if (year % 4 != 0) return false;
    if (year % 4000 == 0) return false;
    if (year % 100 != 0) return true;
    return year % 400 == 0;
}

uint16_t DaysInMonth(uint16_t month, uint16_t year) {
    year = ExpandYear(year);
    switch (month) {
        case 1: case 3: case 5: case 7: case 8: case 10: case 12:
            return 31;
        case 4: case 6: case 9: case 11:
            return 30;
        case 2:
            return IsLeapYear(year) ? 29 : 28;
        default:
            return 0;
    }
}

bool ValidDate(uint16_t day, uint16_t month, uint16_t year) {
    year = ExpandYear(year);
    return day >= 1 && year >= kFirstYear && year <= kLastYear && month >= 1 && month <= 12 &&
           day <= DaysInMonth(month, year);
}

uint16_t DayNumber(uint16_t day, uint16_t month, uint16_t year) {
    year = ExpandYear(year);
    if (!ValidDate(day, month, year)) return kInvalidDayNumber;
    // 1900 was no leap year, which the formula below assumes for every century.
    if (year == 1900 && month == 1) return uint16_t(day - 1);
    if (year == 1900 && month == 2) return uint16_t(day + 30);
    uint32_t m = month, y = year;
    if (m > 2) {
        m -= 3;
    } else {
        m += 9;
        y -= 1;
    }
    y -= 1900;
    return uint16_t(y * 1461 / 4 + (153 * m + 2) / 5 + day + 58);
}

}  // namespace comm
