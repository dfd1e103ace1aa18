#include <gtest/gtest.h>

#include "comm/uart/UartAddressTable.h"
#include "fixtures/TestMachine.h"
#include "pc/Run.h"
#include "pc/config/Settings.h"

namespace {

using namespace comm::uart;

void PowerOnAs(TestMachine& machine, pc::MachineModel model) {
    pc::Settings settings = machine.Settings();
    settings.model = model;
    ASSERT_EQ(pc::PowerOn(settings), "");
    ResetAddressTable();
}

TEST(UartAddressTable, MicroChannelFollowsTheMachineModel) {
    TestMachine machine;
    PowerOnAs(machine, pc::MachineModel::At);
    EXPECT_FALSE(IsMicroChannel());
    PowerOnAs(machine, pc::MachineModel::Ps2);
    EXPECT_TRUE(IsMicroChannel());
}

TEST(UartAddressTable, Com3AndCom4DependOnTheModeAndTheMachine) {
    struct Case {
        pc::MachineModel model;
        Com34Mode mode;
        uint16_t com3Base;
        uint8_t com3Irq;
        uint16_t com4Base;
    };
    for (Case c : {Case{pc::MachineModel::Ps2, Com34Mode::Detect, 0x3220, 3, 0x3228},
                   Case{pc::MachineModel::At, Com34Mode::Detect, 0x3E8, 4, 0x2E8},
                   Case{pc::MachineModel::At, Com34Mode::Ps2, 0x3220, 3, 0x3228},
                   Case{pc::MachineModel::Ps2, Com34Mode::At, 0x3E8, 4, 0x2E8}}) {
        TestMachine machine;
        PowerOnAs(machine, c.model);
        SetCom34Mode(c.mode);
        for (uint8_t com : {2, 3}) ApplyCom34Mode(com);
        EXPECT_EQ(AddressOf(2).base, c.com3Base);
        EXPECT_EQ(AddressOf(2).irq, c.com3Irq);
        EXPECT_EQ(AddressOf(2).vector, c.com3Irq + 8);
        EXPECT_EQ(AddressOf(3).base, c.com4Base);
        EXPECT_EQ(AddressOf(3).irq, 3);
        EXPECT_EQ(AddressOf(0).base, 0x3F8);  // others never change
    }
}

TEST(UartAddressTable, SetPortResourcesDerivesTheMissingHalf) {
    struct Case {
        uint8_t com;
        uint16_t base;
        uint8_t irq, vector;
        uint16_t wantBase;
        uint8_t wantIrq, wantVector;
    };
    for (Case c : {Case{2, 0x3E8, 5, 0, 0x3E8, 5, 0x0D}, Case{0, 0, 10, 0, 0x3F8, 10, 0x72},
                   Case{1, 0, 0, 0x0D, 0x2F8, 5, 0x0D}, Case{1, 0, 0, 0x73, 0x2F8, 11, 0x73},
                   Case{4, 0x1234, 7, 0x0F, 0x1234, 7, 0x0F}, Case{7, 0, 0, 0, 0x5228, 3, 0x0B}}) {
        TestMachine machine;
        ResetAddressTable();
        SetPortResources(c.com, c.base, c.irq, c.vector);
        EXPECT_EQ(AddressOf(c.com).base, c.wantBase) << int(c.com);
        EXPECT_EQ(AddressOf(c.com).irq, c.wantIrq) << int(c.com);
        EXPECT_EQ(AddressOf(c.com).vector, c.wantVector) << int(c.com);
    }
}

TEST(UartAddressTable, ResourcesSetForCom3OutliveThePs2Detection) {
    TestMachine machine;
    PowerOnAs(machine, pc::MachineModel::Ps2);
    SetPortResources(2, 0x3E8, 5, 0);
    EXPECT_EQ(CurrentCom34Mode(), Com34Mode::LeaveAlone);
    ApplyCom34Mode(2);
    EXPECT_EQ(AddressOf(2).base, 0x3E8);
    EXPECT_EQ(AddressOf(2).vector, 0x0D);
    ResetAddressTable();
    SetPortResources(1, 0x2F8, 3, 0);
    EXPECT_EQ(CurrentCom34Mode(), Com34Mode::Detect);
}

}  // namespace
