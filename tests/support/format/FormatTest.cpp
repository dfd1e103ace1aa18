/*
 * Checks the conversions between numbers, dates and text, and the padding and upper-casing of
 * text. The number and text cases need no machine; the time and date cases start one whose clock
 * is set through LocalUs and compare the text made from it.
 */
#include "support/format/Format.h"

#include <gtest/gtest.h>

#include "fixtures/TestMachine.h"

namespace {

constexpr int64_t kUs = 1'000'000;

// Local microseconds of a date and time (days from the civil calendar).
int64_t LocalUs(int year, unsigned month, unsigned day, int hour, int minute, int second) {
    // The year is taken to begin in March, so January and February belong to the year before and a
    // leap day comes last.
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    unsigned yearOfEra = unsigned(year - era * 400);
    // Counts days from 1 March: January is month 10 and starts at (153 * 10 + 2) / 5 = 306.
    unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 days make 400 years, and 719468 days lead from 1 March of year 0 to 1 January 1970,
    // which therefore gives 0.
    int64_t days = era * 146097 + int64_t(dayOfEra) - 719468;
    return ((days * 24 + hour) * 60 + minute) * 60 * kUs + second * kUs;
}

TEST(Format, FormatNumber) {
    struct Case {
        int32_t value;
        uint8_t width;
        const char* text;
    };
    // The width is a minimum that counts the sign: -7 in 3 gets one blank, while 12345 in 3 is not
    // cut.
    for (Case c : {Case{12345, 3, "12345"}, Case{-7, 3, " -7"}, Case{0, 0, "0"}, Case{42, 5, "   42"},
                   Case{INT32_MIN, 0, "-2147483648"}, Case{INT32_MAX, 11, " 2147483647"}})
        EXPECT_EQ(support::FormatNumber(c.value, c.width), c.text) << c.value << "," << int(c.width);
    // The width is not capped below the text limit: 255 blanks and a digit are cut at 255.
    EXPECT_EQ(support::FormatNumber(5, 255).Size(), 255u);
}

TEST(Format, ParseNumber) {
    struct Case {
        const char* text;
        int16_t value;
    };
    // Leading blanks are skipped, but a trailing blank or a stray character makes the result 0, as
    // does a number far too large. Values that fit 32 bits are cut to the low 16: 70000 - 65536 =
    // 4464, and 32768 becomes -32768.
    for (Case c : {Case{"", 0}, Case{"12a", 0}, Case{"12 ", 0}, Case{"  42", 42}, Case{"-3", -3}, Case{"+9", 9},
                   Case{"70000", 4464}, Case{"$FFFF", -1}, Case{"$ff", 255}, Case{"-$10", -16}, Case{"$", 0},
                   Case{"-", 0}, Case{"   ", 0}, Case{"$1G", 0}, Case{"2147483647", -1},
                   Case{"-2147483648", 0}, Case{"2147483648", 0}, Case{"$80000000", 0},
                   Case{"99999999999999999999", 0}, Case{"32767", 32767}, Case{"32768", -32768}})
        EXPECT_EQ(support::ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(Format, PadAndCentre) {
    EXPECT_EQ(support::PadText("abc", 5, '.'), "abc..");
    EXPECT_EQ(support::PadText("abcdef", 4, '.'), "abcd");
    EXPECT_EQ(support::PadText("abc", 0, '.'), "");
    EXPECT_EQ(support::PadText("", 3, char(250)), std::string(3, char(250)));
    // Of five fill characters two go left and three right. Text that is too long loses its ends
    // instead, the odd character on the right: abcdefg in 4 drops one and two.
    EXPECT_EQ(support::CentreText("ab", 7, '*'), "**ab***");
    EXPECT_EQ(support::CentreText("abcdef", 3, '*'), "bcd");
    EXPECT_EQ(support::CentreText("abcdefg", 4, '*'), "bcde");
    EXPECT_EQ(support::CentreText("abc", 3, '*'), "abc");
    EXPECT_EQ(support::CentreText("abc", 0, '*'), "");
    EXPECT_EQ(support::CentreText("", 2, '-'), "--");
    EXPECT_EQ(support::PadText("x", 255, ' ').Size(), 255u);
}

TEST(Format, UpperCaseTouchesOnlyAsciiLetters) {
    // The characters @, [, ` and { are the direct neighbours of the letter ranges, so a bound off
    // by one would show.
    EXPECT_EQ(support::UpperCaseText("abz AZ @[`{ 09\x84\xe1"), "ABZ AZ @[`{ 09\x84\xe1");
}

TEST(Format, TimeOfDay) {
    struct Case {
        int hour, minute, second;
        const char* text;
    };
    for (Case c : {Case{9, 5, 7, "9:05:07"}, Case{17, 30, 0, "17:30:00"}, Case{0, 0, 9, "0:00:09"},
                   Case{23, 59, 59, "23:59:59"}}) {
        TestMachine machine({.startLocalUs = LocalUs(2026, 6, 15, c.hour, c.minute, c.second)});
        EXPECT_EQ(support::TimeOfDayText('E'), c.text);
    }
}

TEST(Format, Date) {
    struct Case {
        int year;
        unsigned month, day;
        char style;
        const char* text;
    };
    for (Case c : {Case{2000, 3, 3, 'M', "Fri 2000-03-03"}, Case{1997, 1, 5, 'L', "Sunday January 5, 1997"},
                   Case{1997, 1, 5, 'm', "Sun 1997-01-05"}, Case{2026, 12, 31, 'l', "Thursday December 31, 2026"},
                   Case{2024, 9, 18, 'L', "Wednesday September 18, 2024"}, Case{2026, 11, 28, 'M', "Sat 2026-11-28"}}) {
        // The start time is fixed at construction, so a new machine is built for each date; noon
        // keeps clear of midnight.
        TestMachine machine({.startLocalUs = LocalUs(c.year, c.month, c.day, 12, 0, 0)});
        EXPECT_EQ(support::DateText(c.style), c.text);
    }
}

TEST(Format, NamesFitTheirFields) {
    for (std::string_view name : support::kDayNames) EXPECT_LE(name.size(), 9u);
    for (std::string_view name : support::kMonthNames) EXPECT_LE(name.size(), 9u);
    EXPECT_EQ(support::kDayNames[0], "Sunday");
    EXPECT_EQ(support::kMonthNames[11], "December");
}

}  // namespace
