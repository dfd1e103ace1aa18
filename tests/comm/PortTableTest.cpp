/*
 * Checks how the port table hands out positions and how leftover ports are closed. Records are
 * placed straight into the table with a close operation that notes its position, so the order of
 * closing can be read from a string.
 */
#include <gtest/gtest.h>

#include <string>

#include "comm/PortOperations.h"
#include "comm/PortTable.h"
#include "fixtures/TestMachine.h"

namespace {

using namespace comm;

std::string closedOrder;

void RecordingClose(PortRecord*& port) {
    // The position has to be noted and the table entry looked up before the deletion, which clears
    // the pointer it is given and would leave nothing to read them from.
    closedOrder += std::to_string(port->tablePosition) + " ";
    PortRecord*& position = PortAt(port->tablePosition);
    DeletePortRecord(port);
    position = nullptr;
}

PortRecord* OpenAt(uint8_t position) {
    PortRecord* port = NewPortRecord();
    port->tablePosition = position;
    port->closeOperation = RecordingClose;
    PortAt(position) = port;
    return port;
}

TEST(PortTable, FreePositionIsTheLowestEmptyOneInItsRange) {
    TestMachine machine;
    InstallPortLayer();
    EXPECT_EQ(FreePosition(kFirstUartPosition, kLastUartPosition), 1);
    for (uint8_t position = 1; position <= 8; ++position) OpenAt(position);
    // 0 means the range is full, which is possible because real positions start at 1.
    EXPECT_EQ(FreePosition(kFirstUartPosition, kLastUartPosition), 0);
    EXPECT_EQ(FreePosition(kFirstFossilPosition, kLastFossilPosition), 9);
    PortRecord*& third = PortAt(3);
    DeletePortRecord(third);
    EXPECT_EQ(FreePosition(kFirstUartPosition, kLastUartPosition), 3);
    for (uint8_t position = 9; position <= 36; ++position) OpenAt(position);
    EXPECT_EQ(FreePosition(kFirstFossilPosition, kLastFossilPosition), 0);
    EXPECT_EQ(PortAt(0), nullptr);
    EXPECT_EQ(PortAt(37), nullptr);
    InstallPortLayer();
    EXPECT_EQ(FreePosition(1, 36), 1);
}

TEST(PortTable, ForgottenPortsAreClosedAtTheEndFirstToLast) {
    TestMachine machine;
    InstallPortLayer();
    closedOrder.clear();
    // Opened out of order, so that "2 9 36 " can only come from walking the table.
    OpenAt(36);
    OpenAt(2);
    OpenAt(9);
    PortRecord* withoutClose = OpenAt(5);
    withoutClose->closeOperation = nullptr;  // still freed, never called
    CloseForgottenPorts();
    EXPECT_EQ(closedOrder, "2 9 36 ");
    for (uint8_t position = 1; position <= 36; ++position) EXPECT_EQ(PortAt(position), nullptr) << int(position);
}

}  // namespace
