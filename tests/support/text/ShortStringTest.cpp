#include "support/text/ShortString.h"

#include <gtest/gtest.h>

namespace {

TEST(ShortString, EveryAssignmentAndAppendCutsAtTheMaximum) {
    support::ShortString<5> text = "abcdefg";
    EXPECT_EQ(text, "abcde");
    text = "xy";
    text += "1234";
    EXPECT_EQ(text, "xy123");
    text += 'z';
    EXPECT_EQ(text, "xy123");
    text.Replace(0, 1, "ABC");
    EXPECT_EQ(text, "ABCy1");
    text.Resize(9, '.');
    EXPECT_EQ(text, "ABCy1");
    support::ShortString<3> shorter = text;
    EXPECT_EQ(shorter, "ABC");
    support::Text full(std::string(300, 'q'));
    EXPECT_EQ(full.Size(), 255u);
}

}  // namespace
