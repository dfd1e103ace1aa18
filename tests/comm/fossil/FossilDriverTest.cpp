#include "comm/fossil/FossilDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "comm/CommLayer.h"
#include "comm/CommStatus.h"
#include "comm/Port.h"
#include "comm/PortOperations.h"
#include "comm/PortTable.h"
#include "comm/Utilities.h"
#include "fixtures/FakeLine.h"
#include "fixtures/TestMachine.h"
#include "pc/devices/uart16550/UartBus.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"
#include "support/runtime/Program.h"

namespace {

using namespace comm;

constexpr uint8_t kSerialVector = 0x14;

// A FOSSIL on int 14h that records every call and answers as a test tells it:
// 04h with the signature, 03h with the status bytes set here, 1Bh with the
// block set here, every other function with AX = 0001h.
struct RecordingFossil {
    std::vector<pc::Registers> calls;
    uint8_t lineStatus = 0x60;   // AH of 03h
    uint8_t modemStatus = 0x88;  // AL of 03h: carrier
    std::vector<uint8_t> block;  // what 1Bh writes (a published-layout block, or shorter)
    std::function<void(pc::Registers&)> answer;  // overrides everything when set

    RecordingFossil() {
        pc::SetIntVec(kSerialVector, AddTestHandler([this](pc::Registers& registers) { Serve(registers); }));
    }
    void Serve(pc::Registers& registers) {
        calls.push_back(registers);
        if (answer) return answer(registers);
        switch (registers.ah()) {
            case 0x04: registers.ax = fossil::kFossilSignature; break;
            case 0x03: registers.ax = uint16_t(lineStatus << 8 | modemStatus); break;
            case 0x1B:
                for (size_t index = 0; index < block.size() && index < registers.cx; ++index)
                    pc::PokeByte(pc::FarPtr{registers.es, uint16_t(registers.di + index)}, block[index]);
                registers.ax = uint16_t(block.size());
                break;
            default: registers.ax = 0x0001; break;
        }
    }
    // Sizes and free space as a revision 5 FOSSIL's block gives them.
    void SetBlock(uint16_t inputSize, uint16_t inputFree, uint16_t outputSize, uint16_t outputFree, uint8_t baud) {
        block.assign(19, 0);
        auto word = [&](size_t at, uint16_t value) {
            block[at] = uint8_t(value);
            block[at + 1] = uint8_t(value >> 8);
        };
        word(0, 19);
        word(0x08, inputSize);
        word(0x0A, inputFree);
        word(0x0C, outputSize);
        word(0x0E, outputFree);
        block[0x12] = baud;
    }
    const pc::Registers& Last(uint8_t function) const {
        for (auto call = calls.rbegin(); call != calls.rend(); ++call)
            if (call->ah() == function) return *call;
        static pc::Registers none;
        ADD_FAILURE() << "no call of function " << int(function);
        return none;
    }
};

class FossilDriver : public testing::Test {
protected:
    FossilDriver() {
        support::runtime::ResetRunTime();
        StartCommLayer();
        fossil::ActivateFossilDriver();
        fake.SetBlock(1024, 1024, 1024, 1023, 0xE3);  // 9600 8N1
    }
    ~FossilDriver() override { ClosePort(port); }
    PortRecord& Open() {
        OpenPortAsIs(port, 1, 5000, 5000);
        EXPECT_EQ(GetCommStatus(), kSuccess);
        return *port;
    }

    TestMachine machine;
    RecordingFossil fake;
    PortRecord* port = nullptr;
};

TEST_F(FossilDriver, OpenInitialisesTheFossilAndFillsTheRecord) {
    PortRecord& open = Open();
    const pc::Registers& init = fake.Last(0x04);
    EXPECT_EQ(init.bx, 0);
    EXPECT_EQ(init.dx, 1);
    EXPECT_EQ(open.tablePosition, kFirstFossilPosition);
    EXPECT_EQ(PortAt(kFirstFossilPosition), &open);
    EXPECT_EQ(open.options, 0xA077);
    EXPECT_EQ(open.inputSize, 65535);
    EXPECT_EQ(open.outputSize, 65535);
    EXPECT_EQ(open.baud, 9600u) << "read back through 1Bh";
    EXPECT_EQ(open.dataBits, 8);
    EXPECT_EQ(fake.Last(0x1B).cx, fossil::kInfoRequestSize);

    ClosePort(port);
    EXPECT_EQ(fake.calls.back().ah(), 0x05);
    EXPECT_EQ(fake.calls.back().dx, 1);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(PortAt(kFirstFossilPosition), nullptr);
    EXPECT_EQ(GetCommStatus(), kSuccess);
}

TEST_F(FossilDriver, OpenFailures) {
    fake.answer = [](pc::Registers&) {};  // nothing answers 1954h
    OpenPortAsIs(port, 0, 5000, 5000);
    EXPECT_EQ(GetCommStatus(), kNoFossil);
    EXPECT_EQ(port, nullptr);

    fake.answer = nullptr;
    for (uint8_t position = kFirstFossilPosition; position <= kLastFossilPosition; ++position)
        PortAt(position) = NewPortRecord();
    OpenPortAsIs(port, 0, 5000, 5000);
    EXPECT_EQ(GetCommStatus(), kNoFreePosition);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(fake.calls.back().ah(), 0x05) << "the FOSSIL is let go again";
    for (uint8_t position = kFirstFossilPosition; position <= kLastFossilPosition; ++position)
        DeletePortRecord(PortAt(position));

    std::vector<std::pair<pc::FarPtr, uint16_t>> taken;
    for (uint16_t size : {uint16_t(0xFFF0), uint16_t(16)})
        for (pc::FarPtr block; TryAlloc(block, size);) taken.emplace_back(block, size);
    fake.calls.clear();
    OpenPortAsIs(port, 0, 5000, 5000);
    EXPECT_EQ(GetCommStatus(), kNoMemory);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(fake.calls.back().ah(), 0x05) << "no record: the FOSSIL is let go again";
    for (auto& [block, size] : taken) FreeIfSet(block, size);
}

TEST_F(FossilDriver, LineParametersAsBaudAndParityCodes) {
    PortRecord& open = Open();
    struct Case {
        uint32_t baud;
        Parity parity;
        uint8_t dataBits, stopBits;
        uint16_t status;
        uint8_t al;  // of function 00h, when it was called
    };
    const Case cases[] = {
        {305, Parity::None, 8, 1, kSuccess, 0x43},     // 305 / 10 = 30: 300 baud
        {38400, Parity::Even, 7, 2, kSuccess, 0x3E},
        {2400, Parity::Odd, 5, 1, kSuccess, 0xA8},
        {57600, Parity::None, 8, 1, kFossilBadBaud, 0},
        {9, Parity::None, 8, 1, kFossilBadBaud, 0},
        {9600, Parity::Mark, 8, 1, kFossilBadParity, 0},
        {9600, Parity::Space, 8, 1, kFossilBadParity, 0},
    };
    for (const Case& c : cases) {
        size_t before = fake.calls.size();
        SetLineParams(open, c.baud, c.parity, c.dataBits, c.stopBits);
        EXPECT_EQ(GetCommStatus(), c.status) << c.baud;
        if (c.status != kSuccess) {
            EXPECT_EQ(fake.calls.size(), before) << c.baud << ": nothing asked of the FOSSIL";
            continue;
        }
        EXPECT_EQ(fake.Last(0x00).al(), c.al) << c.baud;
        EXPECT_EQ(open.baud, c.baud);
        EXPECT_EQ(open.parity, c.parity);
    }

    open.baud = 57600;  // no code: baud 0 then takes code 0 (19200)
    SetLineParams(open, 0, Parity::None, 8, 1);
    EXPECT_EQ(fake.Last(0x00).al() >> 5, 0);
    EXPECT_EQ(open.baud, 57600u) << "baud 0 keeps the record's";

    fake.answer = [](pc::Registers&) {};  // AX comes back as it went
    SetLineParams(open, 9600, Parity::None, 8, 1);
    EXPECT_EQ(GetCommStatus(), kFossilLineNotAnswered);
}

TEST_F(FossilDriver, ReceivingAndSending) {
    PortRecord& open = Open();
    uint8_t character = 0x42;
    fake.lineStatus = 0x60;
    TakeChar(open, character);
    EXPECT_EQ(GetCommStatus(), kReportedCondition + kNothingWaiting) << "not 2922: the FOSSIL driver leaves 12922";
    EXPECT_EQ(character, 0x42) << "not set";

    fake.lineStatus = 0x61;
    fake.answer = [&](pc::Registers& registers) {
        if (registers.ah() == 0x03) registers.ax = 0x6188;
        if (registers.ah() == 0x02) registers.ax = 0x0141;
    };
    TakeChar(open, character);
    EXPECT_EQ(GetCommStatus(), kSuccess);
    EXPECT_EQ(character, 'A');
    EXPECT_EQ(open.lineStatus, 0x01);

    fake.answer = [&](pc::Registers& registers) {
        if (registers.ah() == 0x03) registers.ax = 0x6188;
        if (registers.ah() == 0x02) registers.ax = 0x0741;
    };
    TakeChar(open, character);
    EXPECT_EQ(GetCommStatus(), kReportedCondition + kTimedOut);
    EXPECT_EQ(character, 0xFF);

    // Send waits (01h) by default; without option 2000h it asks 0Bh, which may refuse.
    fake.answer = [](pc::Registers& registers) { registers.ax = registers.ah() == 0x0B ? 0 : 0x6090; };
    SendChar(open, 'x');
    EXPECT_EQ(fake.Last(0x01).al(), 'x');
    EXPECT_EQ(GetCommStatus(), kSuccess);
    EXPECT_EQ(open.modemStatus, 0x90);
    ClearPortOptions(open, kOptionFossilSendWaits);
    SendChar(open, 'y');
    EXPECT_EQ(fake.Last(0x0B).al(), 'y');
    EXPECT_EQ(GetCommStatus(), kReportedCondition + kCharactersLost);

    fake.answer = [](pc::Registers& registers) { registers.ax = 0xFFFF; };
    LookAheadChar(open, character, 1);
    EXPECT_EQ(GetCommStatus(), kReportedCondition + kNothingWaiting);
    LookAheadChar(open, character, 2);
    EXPECT_EQ(GetCommStatus(), kBadArgument);
    EXPECT_EQ(character, 0xFF);
}

TEST_F(FossilDriver, StatusCarrierAndModemLines) {
    PortRecord& open = Open();
    fake.modemStatus = 0x08;
    EXPECT_FALSE(CarrierPresent(open));
    fake.modemStatus = 0x88;
    EXPECT_TRUE(CarrierPresent(open));
    EXPECT_EQ(fake.calls.back().ah(), 0x03);
    fake.lineStatus = 0x21;
    EXPECT_TRUE(CharWaiting(open));
    EXPECT_TRUE(RoomToSend(open));
    fake.lineStatus = 0x00;
    EXPECT_FALSE(CharWaiting(open));
    EXPECT_FALSE(RoomToSend(open));
    EXPECT_EQ(ReadLineStatus(open), 0x00);

    SetDtr(open, false);
    EXPECT_EQ(fake.Last(0x06).al(), 0);
    SetRts(open, true);
    EXPECT_EQ(fake.Last(0x06).al(), 0) << "RTS is not the FOSSIL's; DTR is sent as it was";
    EXPECT_EQ(open.modemControl, kMcrRts);

    SetCommStatus(kSuccess);
    DrainOutput(open, 10);
    EXPECT_EQ(GetCommStatus(), kSuccess) << "the output count stays 0";

    struct Unsupported {
        const char* what;
        std::function<void()> call;
    };
    const Unsupported unsupported[] = {
        {"break", [&] { TransmitBreak(open); }},
        {"flow characters", [&] { SetFlowChars(open, 1, 2, ResumeSending::No); }},
        {"port resources", [] { SetPortResources(0, 0x3F8, 4, 0); }},
        {"modem lines", [&] {
             bool dtr = false, rts = false;
             GetModemLines(open, dtr, rts);
             EXPECT_TRUE(dtr && rts);
         }},
    };
    for (const Unsupported& u : unsupported) {
        SetCommStatus(kSuccess);
        u.call();
        EXPECT_EQ(GetCommStatus(), kFossilUnsupported) << u.what;
    }
}

TEST_F(FossilDriver, FlowControlThroughFunction0F) {
    PortRecord& open = Open();
    EnableHardwareFlow(open, 4000, 500, 0x0A);
    EXPECT_EQ(GetCommStatus(), kSuccess);
    EXPECT_EQ(fake.Last(0x0F).al(), 2);
    EXPECT_EQ(HardwareFlowState(open), 1);

    size_t before = fake.calls.size();
    SetHardwareFlow(open, FlowSwitch::On, 4000, 500, 0x08);
    EXPECT_EQ(GetCommStatus(), kFossilFlowNeedsRtsAndCts);
    EXPECT_EQ(fake.calls.size(), before);
    EXPECT_EQ(open.holdLines, 1) << "flow unchanged";

    SetSoftwareFlow(open, FlowSwitch::On, 100, 50, kSoftwareObeyRemote | kSoftwarePaceRemote);
    EXPECT_EQ(fake.Last(0x0F).al(), 0x0B) << "both software bits, and CTS/RTS still on";
    EXPECT_EQ(SoftwareFlowState(open), 1);
    SetHardwareFlow(open, FlowSwitch::Off, 0, 0, 0);
    EXPECT_EQ(fake.Last(0x0F).al(), 0x09);
    EXPECT_EQ(HardwareFlowState(open), 0);
    SetSoftwareFlow(open, FlowSwitch::Off, 0, 0, kSoftwareObeyRemote);
    EXPECT_EQ(fake.Last(0x0F).al(), 0x00);
    EXPECT_EQ(SoftwareFlowState(open), 0);
    EXPECT_EQ(GetCommStatus(), kSuccess);
}

TEST_F(FossilDriver, BufferCountsByOptions) {
    PortRecord& open = Open();
    struct Case {
        const char* what;
        uint16_t outputSize, outputFree, clearOptions, setOptions;
        uint16_t expectFree, expectUsed;
    };
    const Case cases[] = {
        {"default, empty but one", 1024, 1023, 0, 0, 65535, 0},
        {"default, 90% free is not enough", 1000, 900, 0, 0, 0, 100},
        {"default, just above 90% (integer percent)", 1000, 910, 0, 0, 65535, 90},
        {"default, 90.1% is still 90", 1000, 901, 0, 0, 0, 99},
        {"real space, one byte counts as none", 1024, 1023, 0, kOptionFossilRealOutputFree, 1024, 0},
        {"real space, every byte counts", 1024, 1023, kOptionFossilOneByteIsEmpty, kOptionFossilRealOutputFree, 1023,
         1},
        {"no output buffer", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        open.options = 0xA077;
        ClearPortOptions(open, c.clearOptions);
        SetPortOptions(open, c.setOptions);
        fake.SetBlock(1024, 1000, c.outputSize, c.outputFree, 0xE3);
        uint16_t inputFree = 0, outputFree = 0, inputUsed = 0, outputUsed = 0;
        BufferCounts(open, inputFree, outputFree, inputUsed, outputUsed);
        EXPECT_EQ(inputFree, 1000) << c.what;
        EXPECT_EQ(inputUsed, 24) << c.what;
        EXPECT_EQ(outputFree, c.expectFree) << c.what;
        EXPECT_EQ(outputUsed, c.expectUsed) << c.what;
    }
    // A short block leaves the FFh fill, and the counts use it as it is.
    fake.block.assign(8, 0);
    open.options = 0xA077;
    uint16_t inputFree = 0, outputFree = 0, inputUsed = 0, outputUsed = 0;
    BufferCounts(open, inputFree, outputFree, inputUsed, outputUsed);
    EXPECT_EQ(inputFree, 0xFFFF);
    EXPECT_EQ(inputUsed, 0);
}

TEST_F(FossilDriver, StartUpLeavesTheUartDriverActiveAndTheFossilKeepsItsKick) {
    StartCommLayer();
    PortOperations uart = CurrentPortOperations();
    fossil::ActivateFossilDriver();
    const PortOperations& now = CurrentPortOperations();
    EXPECT_EQ(now.kickTransmitter, uart.kickTransmitter) << "slot 10 keeps the UART driver's";
    EXPECT_NE(now.takeChar, uart.takeChar);
}

}  // namespace
