/*
 * Checks the helpers built on top of the port operations, using one open port with a fake driver
 * behind it. Tests set fields of the port record directly, call a helper, and then look at the
 * record, the fake's counters or the comm status.
 */
#include <gtest/gtest.h>

#include "comm/CommStatus.h"
#include "comm/Port.h"
#include "comm/PortOperations.h"
#include "comm/PortTable.h"
#include "comm/Timers.h"
#include "fixtures/FakePortDriver.h"
#include "fixtures/TestMachine.h"
#include "pc/machine/Machine.h"

namespace {

using namespace comm;

class PortLevel : public ::testing::Test {
protected:
    PortLevel() {
        InstallPortLayer();
        fake = std::make_unique<FakePortDriver>();
        OpenPortAsIs(port, 0, 5000, 5000);
    }
    ~PortLevel() override {
        // Closing goes through the fake driver, so it has to come before the fake is destroyed.
        ClosePort(port);
        fake.reset();
    }
    TestMachine machine;
    std::unique_ptr<FakePortDriver> fake;
    PortRecord* port = nullptr;
};

TEST_F(PortLevel, FlushesReachTheirBuffersOnly) {
    PortFlushInput(*port);
    EXPECT_EQ(fake->inputFlushes, 1);
    EXPECT_EQ(fake->outputFlushes, 0);
    PortFlushOutput(*port);
    EXPECT_EQ(fake->inputFlushes, 1);
    EXPECT_EQ(fake->outputFlushes, 1);
}

TEST_F(PortLevel, DtrAndRtsEachKeepTheOtherLine) {
    struct Case {
        uint8_t before;
        bool dtr;  // true: SetDtr, false: SetRts
        bool on;
        uint8_t after;
    };
    // DTR is bit 0 and RTS bit 1. Lowering DTR turns 0x0B into 0x0A and lowering RTS turns it into
    // 0x09; bit 3 stays set throughout.
    for (Case c : {Case{0x0B, true, false, 0x0A}, Case{0x09, true, false, 0x08}, Case{0x0A, true, true, 0x0B},
                   Case{0x0B, false, false, 0x09}, Case{0x0A, false, false, 0x08}, Case{0x09, false, true, 0x0B}}) {
        port->modemControl = c.before;
        c.dtr ? SetDtr(*port, c.on) : SetRts(*port, c.on);
        EXPECT_EQ(port->modemControl, c.after) << int(c.before) << c.dtr << c.on;
    }
}

TEST_F(PortLevel, ModemStatusBitsReturnsTheFreshByteAndKeepsOnlyTheMask) {
    port->modemStatus = kMsrDeltaCarrier;
    EXPECT_EQ(ModemStatusBits(*port, 0xF0), 0xB8);
    // The caller gets the full byte while the record keeps 0xB8 & 0xF0 = 0xB0, so the low bits are
    // used up by this call.
    EXPECT_EQ(port->modemStatus, 0xB0);
    fake->carrier = false;
    EXPECT_FALSE(CarrierPresent(*port));
    fake->carrier = true;
    EXPECT_TRUE(CarrierPresent(*port));
    EXPECT_TRUE(pc::InterruptsEnabled());
}

TEST_F(PortLevel, OptionsCannotTouchTheControllerBit) {
    port->options = kDefaultOptions;
    SetPortOptions(*port, kOptionSlaveController);
    EXPECT_EQ(port->options, kDefaultOptions);
    SetPortOptions(*port, 0xA000 | kOptionSlaveController);
    EXPECT_EQ(port->options, 0xA077);
    port->options |= kOptionSlaveController;
    ClearPortOptions(*port, kOptionSlaveController | kOptionDropLinesOnClose);
    // The defaults end in 0x77, and clearing the drop-lines option, 0x20, leaves 0x57. The
    // controller bit survives although the mask names it.
    EXPECT_EQ(port->options, 0xA000 | kOptionSlaveController | 0x57);
    EXPECT_TRUE(PortOptionsSet(*port, 0));
    EXPECT_TRUE(PortOptionsSet(*port, 0xA000));
    // All bits of the mask must be set: 0x01 is, but the drop-lines option was just cleared.
    EXPECT_FALSE(PortOptionsSet(*port, kOptionDropLinesOnClose | 0x01));
}

TEST_F(PortLevel, DrainOutputReturnsAtOnceWhenEmptyAndTimesOutWhenStuck) {
    port->outputCount = 0;
    int32_t before = TickCount();
    DrainOutput(*port, 10);
    EXPECT_EQ(GetCommStatus(), kSuccess);
    EXPECT_LE(TickCount() - before, 1);

    // Nothing takes these three characters away, so the wait runs its full 10 ticks and ends in
    // status 12923; up to 2 more ticks are allowed.
    port->outputCount = 3;
    before = TickCount();
    DrainOutput(*port, 10);
    EXPECT_EQ(GetCommStatus(), 12923);
    EXPECT_GE(TickCount() - before, 10);
    EXPECT_LE(TickCount() - before, 12);
}

TEST_F(PortLevel, TransmitterEmptyIsLineStatusBitSix) {
    EXPECT_TRUE(TransmitterEmpty(*port));
    // The byte read is also kept in the record: 0x60 has bits 5 and 6 set.
    EXPECT_EQ(port->lineStatus, 0x60);
}

}  // namespace
