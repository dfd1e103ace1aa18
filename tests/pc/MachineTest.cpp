#include <gtest/gtest.h>

#include "fixtures/TestMachine.h"
#include "pc/bios/BiosDataArea.h"
#include "pc/clock/Clock.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace {

TEST(Memory, FarPointersWrapAtOneMegabyte) {
    TestMachine machine;
    pc::PokeWord({0xFFFF, 0x0010}, 0xBEEF);  // FFFF:0010 is linear 0
    EXPECT_EQ(pc::PeekWord({0x0000, 0x0000}), 0xBEEF);
    pc::PokeDword({0x1234, 0x0005}, 0x11223344);
    EXPECT_EQ(pc::PeekByte({0x1234, 0x0005}), 0x44);
    EXPECT_EQ(pc::PeekByte({0x1233, 0x0017}), 0x22);  // same linear byte through another segment
    EXPECT_EQ(pc::PeekDword({0x1234, 0x0005}), 0x11223344u);
}

TEST(Machine, UnclaimedPortsReadFFAndClaimedPortsReachTheirDevice) {
    TestMachine machine;
    struct Latch {
        uint8_t value = 0;
        uint8_t ReadPort(uint16_t) { return value; }
        void WritePort(uint16_t, uint8_t v) { value = v; }
    } latch;
    pc::IoPort latchPorts = pc::PortsOf(latch);
    EXPECT_EQ(pc::InPort(0x300), 0xFF);
    pc::ClaimPorts(0x300, 8, &latchPorts);
    pc::OutPort(0x307, 0x5A);
    EXPECT_EQ(pc::InPort(0x300), 0x5A);
    pc::ReleasePorts(0x300, 8);
    EXPECT_EQ(pc::InPort(0x300), 0xFF);
}

TEST(Machine, VectorsReachNativeHandlersAndDefaultsReturn) {
    TestMachine machine;
    int calls = 0;
    pc::FarPtr handler = AddTestHandler([&](pc::Registers& registers) {
        if (calls++ == 0) {
            EXPECT_FALSE(pc::InterruptsEnabled()) << "an interrupt handler runs with IF clear";
        }
        registers.ax = 0x4242;
    });
    pc::SetIntVec(0x60, handler);
    EXPECT_EQ(pc::GetIntVec(0x60), handler);
    EXPECT_EQ(pc::PeekWord({0, 0x60 * 4}), handler.offset);
    pc::Registers registers;
    pc::Intr(0x60, registers);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(registers.ax, 0x4242);
    EXPECT_TRUE(pc::InterruptsEnabled()) << "IRET restores IF";

    pc::SetIntVec(0x61, {0x1234, 0x5678});  // nothing there: returns unchanged
    pc::Registers untouched;
    untouched.ax = 7;
    pc::Intr(0x61, untouched);
    EXPECT_EQ(untouched.ax, 7);

    pc::CallFar(handler, registers);
    EXPECT_EQ(calls, 2);
}

// A controller with one request line, to see when the CPU takes it.
struct OneLineController {
    int taken = 0;
    void Attach() { pc::AttachInterruptController({Acknowledge, this}); }
    static uint8_t Acknowledge(void* controller) {
        pc::SetInterruptRequest(false);
        ++static_cast<OneLineController*>(controller)->taken;
        return uint8_t(0x0C);
    }
    void Raise() { pc::SetInterruptRequest(true); }
};

TEST(Machine, HardwareInterruptsWaitForTheFlagAndACheckPoint) {
    TestMachine machine;
    OneLineController controller;
    controller.Attach();
    int handled = 0;
    pc::SetIntVec(0x0C, AddTestHandler([&](pc::Registers&) { ++handled; }));

    pc::DisableInterrupts();
    controller.Raise();
    pc::InPort(0x80);
    EXPECT_EQ(handled, 0) << "IF clear: nothing delivered";
    pc::EnableInterrupts();
    EXPECT_EQ(handled, 1) << "STI is a check point";

    controller.Raise();
    EXPECT_EQ(handled, 1) << "no check point yet";
    pc::PeekDword(pc::bda::At(pc::bda::kTickCount));
    EXPECT_EQ(handled, 2) << "reading the tick count is a check point";
    pc::Intr(0x61);
    controller.Raise();
    pc::Intr(0x61);
    EXPECT_EQ(handled, 3);
}

TEST(Machine, AnUnhandledIrqVectorSendsEndOfInterrupt) {
    TestMachine machine;
    struct Recorder {
        std::vector<std::pair<uint16_t, uint8_t>> writes;
        uint8_t ReadPort(uint16_t) { return 0; }
        void WritePort(uint16_t port, uint8_t value) { writes.emplace_back(port, value); }
    } pic;
    pc::IoPort picPorts = pc::PortsOf(pic);
    pc::ClaimPorts(0x20, 1, &picPorts);
    pc::ClaimPorts(0xA0, 1, &picPorts);
    pc::Intr(0x0B);
    pc::Intr(0x72);
    pc::Intr(0x21 - 1);  // not an IRQ vector
    std::vector<std::pair<uint16_t, uint8_t>> expected{{0x20, 0x20}, {0xA0, 0x20}, {0x20, 0x20}};
    EXPECT_EQ(pic.writes, expected);
}

}  // namespace
