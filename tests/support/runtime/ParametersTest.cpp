/*
 * Checks how the command tail is split into parameters, counted from 1, with the program's path at
 * 0 and an empty text past the last.
 */
#include <gtest/gtest.h>

#include "fixtures/TestMachine.h"
#include "support/runtime/Parameters.h"

namespace {

using namespace support::runtime;

TEST(Parameters, SplitAtBlanksFromTheCommandTail) {
    // The blanks before /L belong to no parameter.
    TestMachine machine({.arguments = {"-N1", "  /L", "c:\\path\\x"}});
    ASSERT_EQ(ParamCount(), 3);
    EXPECT_EQ(ParamStr(1), "-N1");
    EXPECT_EQ(ParamStr(2), "/L");
    EXPECT_EQ(ParamStr(3), "c:\\path\\x");
    EXPECT_EQ(ParamStr(4), "");
    EXPECT_EQ(ParamStr(0), "C:\\TEST.EXE");
}

TEST(Parameters, NoneWithAnEmptyTail) {
    TestMachine machine;
    EXPECT_EQ(ParamCount(), 0);
    EXPECT_EQ(ParamStr(1), "");
}

}  // namespace
