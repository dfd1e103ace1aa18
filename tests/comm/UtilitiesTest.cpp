#include <gtest/gtest.h>

#include "comm/Utilities.h"
#include "fixtures/TestMachine.h"
#include "support/runtime/Heap.h"
#include "support/runtime/Program.h"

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

TEST(Utilities, AllocationThatCannotBeMetGivesNoneInsteadOfARunTimeError) {
    TestMachine machine;
    support::runtime::ResetRunTime();
    InstallHeapHook();
    size_t freeBefore = support::runtime::HeapFreeTotal();
    pc::FarPtr first, second, third;
    ASSERT_TRUE(TryAlloc(first, 5000));
    ASSERT_TRUE(TryAlloc(second, 0xFFF0 - 5008)) << support::runtime::HeapLargestFree();
    EXPECT_NE(first, second);
    EXPECT_FALSE(TryAlloc(third, 0xFFF0));
    EXPECT_TRUE(third.IsNull());
    EXPECT_FALSE(TryAlloc(third, 0));
    FreeIfSet(first, 5000);
    EXPECT_TRUE(first.IsNull());
    FreeIfSet(first, 5000);
    FreeIfSet(second, 0xFFF0 - 5008);
    EXPECT_EQ(support::runtime::HeapFreeTotal(), freeBefore);
}

}  // namespace
