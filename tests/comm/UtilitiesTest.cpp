#include <gtest/gtest.h>

#include "comm/Utilities.h"

namespace {

using namespace comm;

TEST(Utilities, HexWordIsFourUpperCaseDigits) {
    struct Case {
        uint16_t value;
        const char* text;
    };
    for (Case c : {Case{0x1F, "001F"}, Case{0, "0000"}, Case{0xFFFF, "FFFF"}, Case{0xA0B1, "A0B1"}})
        EXPECT_EQ(HexWord(c.value), c.text);
}

TEST(Utilities, InRangeIncludesBothEnds) {
    struct Case {
        uint16_t value, low, high;
        bool in;
    };
    for (Case c : {Case{10, 10, 65521, true}, Case{65521, 10, 65521, true}, Case{65522, 10, 65521, false},
                   Case{9, 10, 65521, false}, Case{5, 6, 4, false}})
        EXPECT_EQ(InRange(c.value, c.low, c.high), c.in) << c.value;
}

}  // namespace
