/*
 * Starts the comm layer on a test machine and checks that a UART port can be opened at once and
 * that the table begins empty. A port is left open before a second start, which must clear its
 * table position.
 */
#include <gtest/gtest.h>

#include "comm/CommLayer.h"
#include "comm/CommStatus.h"
#include "comm/PortOperations.h"
#include "comm/PortTable.h"
#include "comm/Timers.h"
#include "fixtures/TestMachine.h"
#include "support/runtime/Program.h"

namespace {

using namespace comm;

TEST(CommLayer, StartUpLeavesTheUartDriverActiveAndTheTableEmpty) {
    TestMachine machine;
    support::runtime::ResetRunTime();
    StartCommLayer();
    EXPECT_GT(LoopsPerMs(), 0);
    EXPECT_EQ(FreePosition(1, 36), 1);
    PortRecord* port = nullptr;
    OpenPortAsIs(port, 0, 5000, 5000);  // COM1 is there on the stand-in PC
    EXPECT_EQ(GetCommStatus(), kSuccess);
    ASSERT_NE(port, nullptr);
    ClosePort(port);
    // A second power-on starts from nothing again.
    OpenPortAsIs(port, 0, 5000, 5000);
    StartCommLayer();
    EXPECT_EQ(PortAt(1), nullptr);
}

}  // namespace
