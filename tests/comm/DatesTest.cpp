/*
 * Checks the date functions against tables of cases: leap years, month lengths, validity and day
 * numbers, which build on one another.
 */
#include <gtest/gtest.h>

#include "comm/Dates.h"

namespace {

using namespace comm;

TEST(Dates, LeapYears) {
    struct Case {
        uint16_t year;
        bool leap;
    };
    // Multiples of 4000 are common years here, beyond the usual Gregorian rule: 2000 and 2400 are
    // leap years, 4000 and 8000 are not.
    for (Case c : {Case{1900, false}, Case{2000, true}, Case{1996, true}, Case{1997, false}, Case{4000, false},
                   Case{8000, false}, Case{2100, false}, Case{2400, true}})
        EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
}

TEST(Dates, DaysInMonthExpandsTwoDigitYears) {
    struct Case {
        uint16_t month, year, days;
    };
    // Two-digit years belong to the 1900s: 96 means 1996 with 29 days, and 0 means 1900 with 28. A
    // month outside 1 to 12 gives 0.
    for (Case c : {Case{2, 96, 29}, Case{2, 1996, 29}, Case{2, 1900, 28}, Case{2, 0, 28}, Case{13, 1996, 0},
                   Case{0, 1996, 0}, Case{4, 2026, 30}, Case{12, 2026, 31}})
        EXPECT_EQ(DaysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
}

TEST(Dates, ValidDatesLieIn1900To2078) {
    struct Case {
        uint16_t day, month, year;
        bool valid;
    };
    for (Case c : {Case{1, 1, 1900, true}, Case{31, 12, 2078, true}, Case{1, 1, 2079, false}, Case{31, 12, 1899, false},
                   Case{0, 1, 2000, false}, Case{29, 2, 96, true}, Case{29, 2, 97, false}, Case{31, 4, 2000, false},
                   Case{1, 13, 2000, false}})
        EXPECT_EQ(ValidDate(c.day, c.month, c.year), c.valid) << c.day << "." << c.month << "." << c.year;
}

TEST(Dates, DayNumbersCountFromJanuaryFirst1900) {
    struct Case {
        uint16_t day, month, year, number;
    };
    // March 1, 1900 is 31 + 28 = 59. Invalid dates give 65535, well above 65378, the last valid
    // number.
    for (Case c : {Case{1, 1, 1900, 0}, Case{28, 2, 1900, 58}, Case{1, 3, 1900, 59}, Case{1, 1, 1901, 365},
                   Case{1, 1, 0, 0}, Case{29, 2, 1996, 35122}, Case{1, 3, 1996, 35123}, Case{31, 12, 2078, 65378},
                   Case{1, 1, 2079, 65535}, Case{30, 2, 2000, 65535}})
        EXPECT_EQ(DayNumber(c.day, c.month, c.year), c.number) << c.day << "." << c.month << "." << c.year;
}

}  // namespace
