#include "pc/devices/uart16550/UartBus.h"

#include <gtest/gtest.h>

#include "fixtures/TestMachine.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace {

TEST(UartBus, ComPortsSitWhereTheModelPutsThemAndTheBiosListsTheFirstFour) {
    struct Case {
        pc::MachineModel model;
        int index;
        uint16_t base;
        uint8_t irq;
    };
    const Case cases[] = {
        {pc::MachineModel::At, 0, 0x3F8, 4},   {pc::MachineModel::At, 1, 0x2F8, 3},    {pc::MachineModel::At, 2, 0x3E8, 4},
        {pc::MachineModel::At, 3, 0x2E8, 3},   {pc::MachineModel::Ps2, 2, 0x3220, 3}, {pc::MachineModel::Ps2, 3, 0x3228, 3},
        {pc::MachineModel::At, 4, 0x4220, 3},  {pc::MachineModel::At, 7, 0x5228, 3},
    };
    for (const Case& c : cases) {
        pc::uart::ComResources resources = pc::uart::ComPortResources(c.index, c.model);
        EXPECT_EQ(resources.base, c.base) << c.index;
        EXPECT_EQ(resources.irq, c.irq) << c.index;
    }
    TestMachine machine;
    EXPECT_EQ(pc::PeekWord({0x40, 0}), 0x3F8);
    EXPECT_EQ(pc::PeekWord({0x40, 6}), 0x2E8);
    EXPECT_NE(pc::InPort(0x5228 + pc::uart::kLsr), 0xFF) << "COM8 answers at its address";
}

}  // namespace
