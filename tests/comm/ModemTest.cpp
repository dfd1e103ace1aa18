/*
 * Exercises modem records, which live in the test machine's memory and are read there byte by
 * byte, and the hang-up that works through them. A fake port driver stands behind the port and
 * records each modem control write with its tick, so tests can check both the line changes and the
 * time between them. The remaining tests take away the memory or the port and expect a hang-up
 * that succeeds without a write.
 */
#include <gtest/gtest.h>

#include <vector>

#include "comm/CommStatus.h"
#include "comm/Modem.h"
#include "comm/PortOperations.h"
#include "comm/PortTable.h"
#include "comm/Utilities.h"
#include "fixtures/FakePortDriver.h"
#include "fixtures/TestMachine.h"
#include "pc/machine/Memory.h"

namespace {

using namespace comm;

class Modem : public ::testing::Test {
protected:
    // The order matters: the layer is installed first, then the fake driver, and only then is the
    // port opened, because opening goes through the driver in place.
    Modem() {
        InstallHeapHook();
        InstallPortLayer();
        ResetModemControl();
        fake = std::make_unique<FakePortDriver>();
        OpenPortAsIs(port, 0, 5000, 5000);
    }
    ~Modem() override {
        // The port is closed while the fake still exists, since closing goes through the driver
        // too.
        ClosePort(port);
        fake.reset();
    }
    TestMachine machine;
    std::unique_ptr<FakePortDriver> fake;
    PortRecord* port = nullptr;
};

TEST_F(Modem, CreationFillsTheRecord) {
    ModemRecord modem;
    CreateModemRecord(modem, *port);
    ASSERT_EQ(GetCommStatus(), kSuccess);
    ASSERT_FALSE(modem.IsNone());
    pc::FarPtr record = modem.block;
    EXPECT_EQ(pc::PeekWord(record + modem::kPort), port->tablePosition);
    EXPECT_EQ(ModemText(modem, modem::kCommandText), "");
    EXPECT_EQ(ModemText(modem, modem::kResponseText), "");
    EXPECT_EQ(pc::PeekByte(record + modem::kWaitForResponse), 1);
    EXPECT_EQ(pc::PeekByte(record + modem::kLineEnd), 13);
    EXPECT_EQ(pc::PeekByte(record + modem::kLineFeed), 10);
    EXPECT_EQ(pc::PeekByte(record + modem::kSpeedSeparator), '/');
    EXPECT_EQ(pc::PeekDword(record + modem::kShortTimeOut), 182u);
    EXPECT_EQ(pc::PeekDword(record + modem::kLongTimeOut), 1092u);
    EXPECT_EQ(pc::PeekDword(record + modem::kPreCommandWait), 2u);
    EXPECT_EQ(ModemText(modem, modem::kPrefix), "AT");
    EXPECT_EQ(pc::PeekByte(record + modem::kTerminator), 13);
    EXPECT_EQ(pc::PeekWord(record + modem::kResultCode), 0);

    struct Table {
        uint16_t offset, size;
        std::vector<uint8_t> opening;
    };
    for (const Table& table : {Table{modem::kCommandTable, 110, {1, 7, 'A', 1, 2, 0, 'A', '/', 2}},
                               Table{modem::kResponseTable, 120, {7, 'C', 'O', 'N', 'N', 'E', 'C', 'T', 1}},
                               Table{modem::kNumericTable, 60, {0, 0, 0, 1, 0, 0}}}) {
        // Each table is described by three words: offset, segment and size. The pointer is stored
        // offset first, as x86 far pointers are, so the segment is read from the second word.
        pc::FarPtr at{pc::PeekWord(record + uint16_t(table.offset + 2)), pc::PeekWord(record + table.offset)};
        EXPECT_EQ(pc::PeekWord(record + uint16_t(table.offset + 4)), table.size);
        for (size_t index = 0; index < table.opening.size(); ++index)
            EXPECT_EQ(pc::PeekByte(at + uint16_t(index)), table.opening[index]) << table.offset << " " << index;
    }
    FreeModemRecord(modem);
    EXPECT_TRUE(modem.IsNone());
    // Freeing a record that is already none must do nothing.
    FreeModemRecord(modem);
}

TEST_F(Modem, HangingUpDropsDtrForThePauseAndKeepsRts) {
    for (bool rts : {true, false}) {
        SetModemLines(*port, true, rts);
        // Clearing after SetModemLines leaves only the writes of the hang-up in the history.
        fake->modemControlHistory.clear();
        fake->modemControlTicks.clear();
        ModemRecord modem;
        CreateModemRecord(modem, *port);
        HangUpModem(modem);
        EXPECT_EQ(GetCommStatus(), kSuccess);
        uint8_t rtsBit = rts ? kMcrRts : 0;
        ASSERT_EQ(fake->modemControlHistory.size(), 2u);
        // The first write lowers DTR and the second raises it, with RTS unchanged in both: for rts
        // true the masked values are RTS alone, then DTR and RTS.
        EXPECT_EQ(fake->modemControlHistory[0] & (kMcrDtr | kMcrRts), rtsBit);
        EXPECT_EQ(fake->modemControlHistory[1] & (kMcrDtr | kMcrRts), kMcrDtr | rtsBit);
        int32_t pause = fake->modemControlTicks[1] - fake->modemControlTicks[0];
        EXPECT_GE(pause, kHangUpPauseTicks);
        EXPECT_LE(pause, kHangUpPauseTicks + 1);
        FreeModemRecord(modem);
    }
}

TEST_F(Modem, WithoutMemoryThereIsNoRecordAndHangUpDoesNothing) {
    std::vector<std::pair<pc::FarPtr, uint16_t>> taken;
    // Large blocks are taken until none fits, then 16-byte ones use up the remains, so the record
    // cannot be allocated. Sizes are kept because FreeIfSet needs them.
    for (uint16_t size : {uint16_t(0xFFF0), uint16_t(16)})
        for (pc::FarPtr block; TryAlloc(block, size);) taken.emplace_back(block, size);
    ModemRecord modem;
    CreateModemRecord(modem, *port);
    EXPECT_EQ(GetCommStatus(), kNoMemory);
    EXPECT_TRUE(modem.IsNone());
    HangUpModem(modem);
    EXPECT_EQ(GetCommStatus(), kSuccess);
    EXPECT_TRUE(fake->modemControlHistory.empty());
    for (auto& [block, size] : taken) FreeIfSet(block, size);
}

TEST_F(Modem, AModemWhosePortIsClosedIsLeftAlone) {
    ModemRecord modem;
    CreateModemRecord(modem, *port);
    ClosePort(port);
    // The record names its port by table position, so it can outlast the port; hanging up must
    // then succeed without touching the lines.
    HangUpModem(modem);
    EXPECT_EQ(GetCommStatus(), kSuccess);
    EXPECT_TRUE(fake->modemControlHistory.empty());
    FreeModemRecord(modem);
}

}  // namespace
