#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/CommStatus.h"
#include "comm/Port.h"
#include "comm/PortOperations.h"
#include "comm/PortTable.h"
#include "comm/Timers.h"
#include "comm/Utilities.h"
#include "comm/uart/UartAddressTable.h"
#include "comm/uart/UartDetect.h"
#include "comm/uart/UartDriver.h"
#include "fixtures/FakeLine.h"
#include "fixtures/TestMachine.h"
#include "pc/Run.h"
#include "pc/config/Settings.h"
#include "pc/devices/pic8259/Pic8259.h"
#include "pc/devices/uart16550/UartBus.h"
#include "pc/dos/Dos.h"
#include "pc/dos/Loader.h"
#include "pc/clock/Clock.h"
#include "pc/machine/Machine.h"
#include "support/runtime/Heap.h"
#include "support/runtime/Program.h"
#include "support/runtime/Termination.h"

namespace {

using namespace comm;

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint8_t kCom1Vector = 0x0C;

// Lets the machine run until the condition holds (interrupts are taken at
// check points); gives up after a bounded number of them.
template <typename Condition>
bool RunUntil(Condition condition) {
    for (int pass = 0; pass < 100000; ++pass) {
        if (condition()) return true;
        pc::CheckPoint(pc::CheckPointKind::PortAccess);
    }
    return condition();
}

void Settle() {
    for (int pass = 0; pass < 50; ++pass) pc::CheckPoint(pc::CheckPointKind::PortAccess);
}

void StartComm() {
    support::runtime::ResetRunTime();
    InstallHeapHook();
    InstallPortLayer();
    uart::InstallUartDriver();
}

std::string TakeAll(PortRecord& port) {
    std::string taken;
    while (CharWaiting(port)) {
        uint8_t character = 0;
        TakeChar(port, character);
        taken.push_back(char(character));
    }
    return taken;
}

class UartPort : public ::testing::Test {
protected:
    UartPort() {
        StartComm();
        pc::uart::AttachComLine(0, &line);
        pc::uart::SetBootSpeed(0, 38400);
        biosVector = pc::GetIntVec(kCom1Vector);
    }
    ~UartPort() override {
        ClosePort(port);
        pc::uart::AttachComLine(0, nullptr);
    }
    void Open(uint16_t inputSize = 5000, uint16_t outputSize = 5000) {
        OpenPortAsIs(port, 0, inputSize, outputSize);
        ASSERT_EQ(GetCommStatus(), kSuccess);
        ASSERT_NE(port, nullptr);
    }

    FakeLine line;
    TestMachine machine;
    PortRecord* port = nullptr;
    pc::FarPtr biosVector;
};

TEST_F(UartPort, OpenFindsTheLineAsTheHostLeftItAndHooksTheInterrupt) {
    Open();
    uint32_t baud = 0;
    Parity parity = Parity::Mark;
    uint8_t dataBits = 0, stopBits = 0;
    GetLineParams(*port, baud, parity, dataBits, stopBits, ParamSource::Record);
    EXPECT_EQ(baud, 38400u);
    EXPECT_EQ(parity, Parity::None);
    EXPECT_EQ(dataBits, 8);
    EXPECT_EQ(stopBits, 1);
    EXPECT_EQ(port->tablePosition, 1);
    EXPECT_EQ(PortAt(1), port);
    EXPECT_NE(pc::GetIntVec(kCom1Vector), biosVector);
    EXPECT_EQ(pc::InPort(0x21) & 0x10, 0);  // IRQ 4 unmasked
    EXPECT_EQ(port->modemControl & kMcrOut2, kMcrOut2);
    EXPECT_EQ(pc::InPort(kCom1 + 1), 0x0D);
    EXPECT_TRUE(CarrierPresent(*port));
    EXPECT_FALSE(port->plain8250);
}

TEST_F(UartPort, BytesArriveThroughTheInterruptHandlerWholeAndOneByOne) {
    Open();
    const std::string text = "Handle\r\xFF\x00 end";
    line.Feed(text);
    ASSERT_TRUE(RunUntil([&] { return port->inputCount == text.size(); }));
    EXPECT_EQ(TakeAll(*port), text);
    for (char byte : text) {
        line.Feed(std::string(1, byte));
        Settle();
    }
    ASSERT_TRUE(RunUntil([&] { return port->inputCount == text.size(); }));
    EXPECT_EQ(TakeAll(*port), text);
    EXPECT_EQ(GetCommStatus(), kSuccess);
}

TEST_F(UartPort, QueuedBytesLeaveInOrder) {
    Open();
    const std::string text = "Welcome\x1b[1;33m\xFF";
    for (char byte : text) SendChar(*port, uint8_t(byte));
    EXPECT_EQ(GetCommStatus(), kSuccess);
    DrainOutput(*port, 10);
    EXPECT_EQ(GetCommStatus(), kSuccess);
    EXPECT_EQ(line.sent, text);
    EXPECT_TRUE(TransmitterEmpty(*port));
}

TEST_F(UartPort, APacedLineCarriesEveryByteBothWaysAtItsRate) {
    line.paced = true;
    Open();
    SetLineParams(*port, 115200, Parity::None, 8, 1);
    std::string text;
    for (int index = 0; index < 600; ++index) text.push_back(char(index * 7));
    for (char byte : text) SendChar(*port, uint8_t(byte));
    uint64_t startUs = pc::clock::NowUs();
    DrainOutput(*port, 18);
    EXPECT_EQ(GetCommStatus(), kSuccess);
    // The last characters are still in the UART; reading the tick count lets time pass.
    for (int pass = 0; pass < 100000 && !TransmitterEmpty(*port); ++pass) TickCount();
    EXPECT_EQ(line.sent, text);
    // 600 characters of 10 bits at 115200 baud take 52 ms; the line is never faster.
    EXPECT_GE(pc::clock::NowUs() - startUs, 50'000u);

    line.Feed(text);
    for (int pass = 0; pass < 100000 && port->inputCount < text.size(); ++pass) TickCount();
    EXPECT_EQ(TakeAll(*port), text);
}

TEST_F(UartPort, WithTheFifoOnBurstsAndTheTailAfterTheTimeOutAllArrive) {
    line.paced = true;
    uart::SetFifo(kCom1, uart::Fifo::On, 14);
    Open();
    EXPECT_TRUE(uart::FifoEnabled(kCom1));
    SetLineParams(*port, 57600, Parity::None, 8, 1);
    std::string text;
    for (int index = 0; index < 303; ++index) text.push_back(char('A' + index % 26));
    line.Feed(text);  // 303 is no multiple of the trigger level: the last bytes wait for the time-out
    for (int pass = 0; pass < 100000 && port->inputCount < text.size(); ++pass) TickCount();
    EXPECT_EQ(TakeAll(*port), text);
    EXPECT_EQ(GetCommStatus(), kSuccess);
}

// Operations that answer from the record still start from success, so a
// caller testing CommStatus right after them never sees an earlier code.
TEST_F(UartPort, EveryReportingSlotClearsAStaleStatus) {
    Open();
    struct Case {
        const char* slot;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"GetLineParams", [&] {
             uint32_t baud;
             Parity parity;
             uint8_t dataBits, stopBits;
             GetLineParams(*port, baud, parity, dataBits, stopBits, ParamSource::Record);
         }},
        {"KickTransmitter", [&] { KickTransmitter(*port); }},
        {"HardwareFlowState", [&] { HardwareFlowState(*port); }},
        {"SoftwareFlowState", [&] { SoftwareFlowState(*port); }},
        {"BufferCounts", [&] {
             uint16_t a, b, c, d;
             BufferCounts(*port, a, b, c, d);
         }},
    };
    for (const Case& c : cases) {
        SetCommStatus(kReportedCondition + kNothingWaiting);
        c.call();
        EXPECT_EQ(GetCommStatus(), kSuccess) << c.slot;
    }
}

TEST_F(UartPort, TakeCharOnAnEmptyBufferGives255AndNothingWaiting) {
    Open();
    uint8_t character = 0;
    TakeChar(*port, character);
    EXPECT_EQ(character, 255);
    EXPECT_EQ(GetCommStatus(), kNothingWaiting);
    LookAheadChar(*port, character, 1);
    EXPECT_EQ(GetCommStatus(), kNothingWaiting);
}

TEST_F(UartPort, LookAheadSeesWaitingBytesWithoutTakingThem) {
    Open(10, 10);
    line.Feed("abcdefgh");
    ASSERT_TRUE(RunUntil([&] { return port->inputCount == 8; }));
    uint8_t character = 0;
    for (int take = 0; take < 6; ++take) TakeChar(*port, character);
    line.Feed("ijkl");  // wraps round the end of the ring
    ASSERT_TRUE(RunUntil([&] { return port->inputCount == 6; }));
    struct Case {
        uint16_t n;
        uint8_t character;
        uint16_t status;
    };
    for (Case c : {Case{1, 'g', kSuccess}, Case{4, 'j', kSuccess}, Case{6, 'l', kSuccess}, Case{7, 255, kNothingWaiting},
                   Case{0, 0, kBadArgument}}) {
        character = 0;
        LookAheadChar(*port, character, c.n);
        EXPECT_EQ(GetCommStatus(), c.status) << c.n;
        EXPECT_EQ(character, c.character) << c.n;
    }
    EXPECT_EQ(TakeAll(*port), "ghijkl");
}

TEST_F(UartPort, AFullReceiveBufferDropsTheNextByteAndSaysSoAfterTheFollowingTake) {
    Open();
    std::string text(5001, 'x');
    text[0] = 'f';
    text[4999] = 'L';
    text[5000] = 'D';
    line.Feed(text);
    ASSERT_TRUE(RunUntil([&] { return line.input.empty() && port->overflowCount == 1; }));
    EXPECT_EQ(port->inputCount, 5000);
    uint8_t character = 0;
    TakeChar(*port, character);
    EXPECT_EQ(character, 'f');
    EXPECT_EQ(GetCommStatus(), 12921);
    TakeChar(*port, character);
    EXPECT_EQ(GetCommStatus(), kSuccess);
    std::string rest = TakeAll(*port);
    EXPECT_EQ(rest.size(), 4998u);
    EXPECT_EQ(rest.back(), 'L');
}

// The line's marks reach the caller of TakeChar as the handler gathers them:
// the byte always comes, with 12902 or 12903 for parity and framing, and a
// break is a NUL (BI gathered, no code: TakeChar looks at bits 1-3).
TEST_F(UartPort, LineErrorsReachTakeCharWithTheirByte) {
    for (uart::Fifo fifo : {uart::Fifo::Off, uart::Fifo::On}) {
        uart::SetFifo(kCom1, fifo, 8);
        Open();
        struct Case {
            uint8_t mark;
            char byte;
            uint16_t status;
        };
        const Case cases[] = {{pc::received::kParityError, 'p', 12902},
                              {pc::received::kFramingError, 'f', 12903},
                              {pc::received::kBreak, '\0', kSuccess},
                              {0, 'k', kSuccess}};
        for (const Case& c : cases) {
            line.Feed(std::string(1, c.byte), c.mark);
            ASSERT_TRUE(RunUntil([&] { return port->inputCount == 1; }));
            uint8_t character = 0xAA;
            TakeChar(*port, character);
            EXPECT_EQ(character, uint8_t(c.byte)) << int(c.mark);
            EXPECT_EQ(GetCommStatus(), c.status) << int(c.mark);
        }
        EXPECT_NE(port->lineStatus & 0x10, 0) << "the break is in the gathered line status";
        ClosePort(port);
    }
}

// Interrupts off for longer than the receiver holds, on a paced line: the
// UART overruns, and the next TakeChar says so (12901) with its byte.
TEST_F(UartPort, AReceiverLeftUnreadOverrunsAndTakeCharSaysSo) {
    for (uart::Fifo fifo : {uart::Fifo::Off, uart::Fifo::On}) {
        line.paced = true;
        uart::SetFifo(kCom1, fifo, 14);
        Open();
        SetLineParams(*port, 9600, Parity::None, 8, 1);
        line.Feed("abcdefghijklmnopqrstuvwxyz");
        pc::DisableInterrupts();
        for (int character = 0; character < 30; ++character) {
            pc::clock::Advance(1042);
            pc::CheckPoint(pc::CheckPointKind::PortAccess);
        }
        pc::EnableInterrupts();
        Settle();
        ASSERT_GT(port->inputCount, 0);
        uint8_t character = 0;
        TakeChar(*port, character);
        EXPECT_EQ(GetCommStatus(), 12901) << (fifo == uart::Fifo::On ? "FIFO on" : "FIFO off");
        std::string rest = TakeAll(*port);
        if (fifo == uart::Fifo::On) {
            EXPECT_EQ(std::string(1, char(character)) + rest, "abcdefghijklmnop") << "the FIFO kept, the rest lost";
        } else {
            EXPECT_EQ(character, 'z') << "each byte destroyed the one before";
        }
        ClosePort(port);
    }
}

// A caller whose terminal takes nothing while its modem lines still move: THR
// holds a byte the line will not take, and a modem status interrupt makes the
// handler try the next one. Its wait gives up; the byte must stay queued
// rather than be written over the one in THR.
TEST_F(UartPort, AByteWaitingInThrIsNeverOverwrittenForASlowCaller) {
    pc::uart::Reset(pc::uart::ComUart(0), pc::uart::UartKind::Uart16450);
    pc::uart::SetBootSpeed(0, 38400);
    Open();
    line.room = false;
    for (char byte : std::string("AB")) SendChar(*port, uint8_t(byte));
    Settle();
    EXPECT_EQ(port->outputCount, 1) << "A in THR, B queued";
    line.inputs.dsr = false;  // the caller's modem moves a line: a modem status interrupt
    line.Changed();
    Settle();
    line.inputs.dsr = true;
    line.Changed();
    Settle();
    line.room = true;
    line.Changed();
    ASSERT_TRUE(RunUntil([&] { return line.sent.size() == 2; }));
    EXPECT_EQ(line.sent, "AB");
}

TEST_F(UartPort, RtsHoldsTheCallerAtTheThresholdAndReleasesBelowIt) {
    Open();
    SetModemLines(*port, true, true);
    EnableHardwareFlow(*port, 4000, 500, 0x0A);
    ASSERT_EQ(GetCommStatus(), kSuccess);
    line.Feed(std::string(3999, 'a'));
    ASSERT_TRUE(RunUntil([&] { return port->inputCount == 3999; }));
    EXPECT_TRUE(line.rts);
    line.Feed("b");
    ASSERT_TRUE(RunUntil([&] { return port->inputCount == 4000; }));
    Settle();
    EXPECT_FALSE(line.rts);
    EXPECT_TRUE(line.dtr);
    EXPECT_EQ(HardwareFlowState(*port), 3);
    uint8_t character = 0;
    while (port->inputCount > 500) TakeChar(*port, character);
    EXPECT_FALSE(line.rts);
    TakeChar(*port, character);
    EXPECT_EQ(port->inputCount, 499);
    EXPECT_TRUE(line.rts);
    EXPECT_EQ(HardwareFlowState(*port), 1);
}

TEST_F(UartPort, CtsLowKeepsBytesQueuedUntilItRises) {
    Open();
    EnableHardwareFlow(*port, 4000, 500, 0x0A);
    line.inputs.cts = false;
    line.Changed();
    Settle();
    for (char byte : std::string("wait")) SendChar(*port, uint8_t(byte));
    Settle();
    EXPECT_EQ(line.sent, "");
    EXPECT_EQ(port->outputCount, 4);
    EXPECT_EQ(HardwareFlowState(*port), 2);
    line.inputs.cts = true;
    line.Changed();
    ASSERT_TRUE(RunUntil([&] { return line.sent == "wait"; }));
    EXPECT_EQ(port->outputCount, 0);
}

TEST_F(UartPort, FlowControlRefusesBadSettingsAndKeepsTheOldOnes) {
    Open();
    EnableHardwareFlow(*port, 4000, 500, 0x0A);
    struct Case {
        uint16_t hold, release, options, status;
    };
    for (Case c : {Case{4000, 500, 0, kBadArgument}, Case{9, 9, 0x0A, kBadThresholds},
                   Case{5001, 500, 0x0A, kBadThresholds}, Case{400, 500, 0x02, kBadThresholds}}) {
        EnableHardwareFlow(*port, c.hold, c.release, c.options);
        EXPECT_EQ(GetCommStatus(), c.status);
        EXPECT_EQ(port->holdThreshold, 4000);
        EXPECT_EQ(port->flowMask, kMsrCts);
        EXPECT_EQ(port->holdLines, kMcrRts);
    }
    EnableHardwareFlow(*port, 1, 1, 0x08);  // gating alone needs no thresholds
    EXPECT_EQ(GetCommStatus(), kSuccess);
    SetSoftwareFlow(*port, FlowSwitch::On, 5001, 10, kSoftwarePaceRemote);
    EXPECT_EQ(GetCommStatus(), kBadThresholds);
    EXPECT_EQ(SoftwareFlowState(*port), 0);
}

TEST_F(UartPort, XoffFromTheCallerPausesSendingAndXonResumesIt) {
    Open();
    SetSoftwareFlow(*port, FlowSwitch::On, 0, 0, kSoftwareObeyRemote);
    ASSERT_EQ(GetCommStatus(), kSuccess);
    line.Feed("\x13");
    ASSERT_TRUE(RunUntil([&] { return port->heldByXoff; }));
    EXPECT_EQ(SoftwareFlowState(*port), 2);
    for (char byte : std::string("abc")) SendChar(*port, uint8_t(byte));
    Settle();
    EXPECT_EQ(line.sent, "");
    line.Feed("\x11");
    ASSERT_TRUE(RunUntil([&] { return line.sent == "abc"; }));
    EXPECT_EQ(port->inputCount, 0);  // neither control character was stored
}

TEST_F(UartPort, PacingTheCallerSendsXoffAtTheThresholdAndXonBelowTheOther) {
    Open(100, 100);
    SetSoftwareFlow(*port, FlowSwitch::On, 20, 10, kSoftwarePaceRemote);
    line.Feed(std::string(19, 'a'));
    ASSERT_TRUE(RunUntil([&] { return port->inputCount == 19; }));
    EXPECT_EQ(line.sent, "");
    line.Feed("a");
    ASSERT_TRUE(RunUntil([&] { return line.sent == "\x13"; }));
    uint8_t character = 0;
    while (port->inputCount > 10) TakeChar(*port, character);
    EXPECT_EQ(line.sent, "\x13");
    TakeChar(*port, character);
    ASSERT_TRUE(RunUntil([&] { return line.sent == "\x13\x11"; }));
}

TEST_F(UartPort, BaudRatesBecomeDivisorsAndBadOnesChangeNothing) {
    Open();
    struct Case {
        uint32_t baud;
        uint8_t low, high;
    };
    for (Case c : {Case{115200, 0x01, 0x00}, Case{9600, 0x0C, 0x00}, Case{300, 0x80, 0x01}, Case{50, 0x00, 0x09},
                   Case{10, 0x00, 0x2D}}) {
        SetLineParams(*port, c.baud, Parity::Even, 7, 2);
        EXPECT_EQ(GetCommStatus(), kSuccess);
        EXPECT_EQ(pc::uart::ComUart(0).divisor, uint16_t(c.high << 8 | c.low)) << c.baud;
        EXPECT_EQ(pc::InPort(kCom1 + 3), 0x1E) << c.baud;  // even parity, 7 bits, 2 stop bits
    }
    for (uint32_t baud : {9u, 115201u}) {
        SetLineParams(*port, baud, Parity::None, 8, 1);
        EXPECT_EQ(GetCommStatus(), kBadBaud);
        EXPECT_EQ(pc::uart::ComUart(0).divisor, 0x2D00);
        EXPECT_EQ(port->baud, 10u);
    }
    SetLineParams(*port, 2400, Parity::None, 9, 1);
    EXPECT_EQ(GetCommStatus(), kBadArgument);
    EXPECT_EQ(port->dataBits, 7);
}

TEST_F(UartPort, LineParametersReadBackFromTheHardware) {
    Open();
    struct Case {
        uint16_t divisor;
        uint8_t lineControl;
        uint32_t baud;
        Parity parity;
        uint8_t dataBits, stopBits;
    };
    for (Case c : {Case{0, 0x03, 115200, Parity::None, 8, 1}, Case{12, 0x0A, 9600, Parity::Odd, 7, 1},
                   Case{384, 0x1C, 300, Parity::Even, 5, 2}, Case{3, 0x2B, 38400, Parity::Mark, 8, 1},
                   Case{1, 0x39, 115200, Parity::Space, 6, 1}}) {
        pc::OutPort(kCom1 + 3, 0x80);
        pc::OutPort(kCom1 + 0, uint8_t(c.divisor));
        pc::OutPort(kCom1 + 1, uint8_t(c.divisor >> 8));
        pc::OutPort(kCom1 + 3, c.lineControl);
        uint32_t baud = 0;
        Parity parity = Parity::None;
        uint8_t dataBits = 0, stopBits = 0;
        GetLineParams(*port, baud, parity, dataBits, stopBits, ParamSource::Hardware);
        EXPECT_EQ(baud, c.baud) << c.divisor;
        EXPECT_EQ(parity, c.parity) << c.divisor;
        EXPECT_EQ(dataBits, c.dataBits) << c.divisor;
        EXPECT_EQ(stopBits, c.stopBits) << c.divisor;
        EXPECT_EQ(pc::InPort(kCom1 + 3), c.lineControl);
    }
}

TEST_F(UartPort, CarrierFollowsTheLine) {
    Open();
    EXPECT_TRUE(CarrierPresent(*port));
    line.inputs.dcd = false;
    line.Changed();
    Settle();
    EXPECT_FALSE(CarrierPresent(*port));
    // The change bits stay until a caller masks them off.
    EXPECT_EQ(ModemStatusBits(*port, 0xF0) & (kMsrCarrier | kMsrDeltaCarrier), kMsrDeltaCarrier);
    EXPECT_EQ(ModemStatusBits(*port, 0xF0) & kMsrDeltaCarrier, 0);
}

TEST_F(UartPort, ClosingRestoresTheVectorAndMaskAndLeavesDtrWhenAsked) {
    uint8_t maskBefore = pc::InPort(0x21);
    pc::OutPort(kCom1 + 4, kMcrDtr | kMcrRts);  // the BBS hands the call over with DTR up
    Open();
    SetModemLines(*port, true, true);
    ClearPortOptions(*port, kOptionDropLinesOnClose);
    ClosePort(port);
    EXPECT_EQ(GetCommStatus(), kSuccess);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(PortAt(1), nullptr);
    EXPECT_EQ(pc::GetIntVec(kCom1Vector), biosVector);
    EXPECT_EQ(pc::InPort(0x21), maskBefore);
    EXPECT_TRUE(line.dtr);
    EXPECT_EQ(pc::InPort(kCom1 + 1), 0);
    EXPECT_EQ(pc::InPort(kCom1 + 4), kMcrDtr | kMcrRts);  // as found: OUT2 off again

    Open();
    SetModemLines(*port, true, true);
    ClosePort(port);  // the default drops every line
    EXPECT_FALSE(line.dtr);
    EXPECT_FALSE(line.rts);
    ClosePort(port);
    EXPECT_EQ(GetCommStatus(), kSuccess);
}

TEST_F(UartPort, OpenWithLineProgramsTheLineAndRaisesDtrAndRts) {
    OpenPortWithLine(port, 0, 19200, Parity::None, 8, 1, 2048, 2048, kDefaultOptions);
    ASSERT_EQ(GetCommStatus(), kSuccess);
    EXPECT_EQ(pc::uart::ComUart(0).divisor, 6);
    EXPECT_TRUE(line.dtr);
    EXPECT_TRUE(line.rts);
    bool dtr = false, rts = false;
    GetModemLines(*port, dtr, rts);
    EXPECT_TRUE(dtr && rts);
    ClosePort(port);
    OpenPortWithLine(port, 0, 115201, Parity::None, 8, 1, 2048, 2048, kDefaultOptions);
    EXPECT_EQ(GetCommStatus(), kBadBaud);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(PortAt(1), nullptr);
    EXPECT_EQ(pc::GetIntVec(kCom1Vector), biosVector);
    Open();  // nothing was left taken
    EXPECT_EQ(port->tablePosition, 1);
}

TEST_F(UartPort, AShellOutputsTheOldVectorAndComesBack) {
    Open();
    pc::FarPtr ours = pc::GetIntVec(kCom1Vector);
    UartState state;
    SaveUartState(*port, state);
    UnhookInterrupts(*port, VectorAction::Change);
    EXPECT_EQ(pc::GetIntVec(kCom1Vector), biosVector);
    EXPECT_EQ(pc::InPort(0x21) & 0x10, 0x10);
    pc::OutPort(kCom1 + 3, 0x80);  // the child reprograms the port
    pc::OutPort(kCom1, 0x30);
    pc::OutPort(kCom1 + 3, 0x03);
    RestoreUartState(*port, state);
    HookInterrupts(*port, VectorAction::Change);
    EXPECT_EQ(pc::GetIntVec(kCom1Vector), ours);
    EXPECT_EQ(pc::uart::ComUart(0).divisor, 3);
    line.Feed("back");
    ASSERT_TRUE(RunUntil([&] { return port->inputCount == 4; }));
    EXPECT_EQ(TakeAll(*port), "back");
}

TEST_F(UartPort, FlushingEmptiesTheBuffersAndReleasesTheCaller) {
    Open();
    SetModemLines(*port, true, true);
    EnableHardwareFlow(*port, 10, 10, 0x0A);
    line.Feed(std::string(12, 'z'));
    ASSERT_TRUE(RunUntil([&] { return port->inputCount == 12; }));
    Settle();
    EXPECT_FALSE(line.rts);
    PortFlushInput(*port);
    EXPECT_EQ(port->inputCount, 0);
    EXPECT_FALSE(CharWaiting(*port));
    EXPECT_TRUE(line.rts);
    line.inputs.cts = false;
    line.Changed();
    Settle();
    SendChar(*port, 'q');
    PortFlushOutput(*port);
    EXPECT_EQ(port->outputCount, 0);
    uint16_t inputFree, outputFree, inputUsed, outputUsed;
    BufferCounts(*port, inputFree, outputFree, inputUsed, outputUsed);
    EXPECT_EQ(inputFree, 5000);
    EXPECT_EQ(outputFree, 5000);
    EXPECT_EQ(inputUsed + outputUsed, 0);
    line.inputs.cts = true;
    line.Changed();
    Settle();
    EXPECT_EQ(line.sent, "");
}

TEST_F(UartPort, ASendBufferThatIsFullRefusesTheCharacter) {
    Open(10, 10);
    line.inputs.cts = false;
    line.Changed();
    EnableHardwareFlow(*port, 10, 10, 0x08);
    Settle();
    for (int byte = 0; byte < 10; ++byte) SendChar(*port, uint8_t('0' + byte));
    EXPECT_EQ(GetCommStatus(), kSuccess);
    EXPECT_FALSE(RoomToSend(*port));
    SendChar(*port, 'X');
    EXPECT_EQ(GetCommStatus(), 12921);
    line.inputs.cts = true;
    line.Changed();
    ASSERT_TRUE(RunUntil([&] { return line.sent.size() == 10; }));
    EXPECT_EQ(line.sent, "0123456789");
    for (char byte : std::string("wrapped")) SendChar(*port, uint8_t(byte));
    ASSERT_TRUE(RunUntil([&] { return line.sent.size() == 17; }));
    EXPECT_EQ(line.sent, "0123456789wrapped");
}

TEST_F(UartPort, ABreakSendsANulAndPutsTheLineControlBack) {
    Open();
    SetLineParams(*port, 9600, Parity::Odd, 7, 1);
    TransmitBreak(*port);
    EXPECT_EQ(GetCommStatus(), kSuccess);
    EXPECT_EQ(pc::InPort(kCom1 + 3), 0x0A);
    ASSERT_TRUE(RunUntil([&] { return !line.sent.empty(); }));
    EXPECT_EQ(line.sent, std::string(1, '\0'));
}

TEST_F(UartPort, OpenRefusesBadSizesAMissingUartAndANinthPort) {
    struct Case {
        uint16_t inputSize, outputSize;
    };
    for (Case c : {Case{9, 100}, Case{100, 65522}}) {
        OpenPortAsIs(port, 0, c.inputSize, c.outputSize);
        EXPECT_EQ(GetCommStatus(), kBadBufferSize);
        EXPECT_EQ(port, nullptr);
    }
    SetPortResources(1, 0x100, 0, 0);
    OpenPortAsIs(port, 1, 100, 100);
    EXPECT_EQ(GetCommStatus(), kNoUart);
    EXPECT_EQ(port, nullptr);

    PortRecord* ports[8] = {};
    for (uint8_t com = 0; com < 8; ++com) {
        uart::SetPortResources(1, 0x2F8, 0, 0);
        OpenPortAsIs(ports[com], com, 100, 100);
        ASSERT_EQ(GetCommStatus(), kSuccess) << int(com);
        EXPECT_EQ(ports[com]->interruptSlot, com + 1);
    }
    OpenPortAsIs(port, 0, 100, 100);
    EXPECT_EQ(GetCommStatus(), kNoFreePosition);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(FreePosition(kFirstFossilPosition, kLastFossilPosition), 9);
    for (PortRecord*& open : ports) ClosePort(open);
    Open();
    ClosePort(port);

    // No heap for the record, then room for the record but not its buffers.
    size_t freeBefore = support::runtime::HeapFreeTotal();
    for (uint16_t room : {uint16_t(0), uint16_t(kPortRecordSize + 200)}) {
        std::vector<std::pair<pc::FarPtr, uint16_t>> taken;
        for (uint16_t size : {uint16_t(0xFFF0), uint16_t(16)})
            for (pc::FarPtr block; support::runtime::HeapFreeTotal() > room && TryAlloc(block, size);)
                taken.emplace_back(block, size);
        OpenPortAsIs(port, 0, 5000, 5000);
        EXPECT_EQ(GetCommStatus(), kNoMemory) << room;
        EXPECT_EQ(port, nullptr);
        EXPECT_EQ(PortAt(1), nullptr);
        for (auto& [block, size] : taken) FreeIfSet(block, size);
        EXPECT_EQ(support::runtime::HeapFreeTotal(), freeBefore) << "everything given back";
    }
}

TEST_F(UartPort, ForgottenPortsAreClosedWhenTheProgramEnds) {
    Open();
    port = nullptr;  // forgotten
    EXPECT_THROW(support::runtime::Halt(0), pc::dos::ProgramTerminated);
    EXPECT_EQ(PortAt(1), nullptr);
    EXPECT_EQ(pc::GetIntVec(kCom1Vector), biosVector);
    EXPECT_EQ(pc::InPort(0x21) & 0x10, 0x10);
}

TEST(UartDriver, ActivationFillsEverySlot) {
    TestMachine machine;
    StartComm();
    PortRecord port;
    port.inputSize = port.outputSize = 10;
    SetCommStatus(kSuccess);
    BufferCounts(port, port.xonThreshold, port.xoffThreshold, port.holdThreshold, port.releaseThreshold);
    EXPECT_EQ(GetCommStatus(), kSuccess);
    EXPECT_EQ(port.xonThreshold, 10);
    SetPortResources(2, 0x3E8, 5, 0);
    EXPECT_EQ(GetCommStatus(), kSuccess);
    EXPECT_EQ(uart::AddressOf(2).vector, 0x0D);
}

TEST(UartDriver, Irq10GoesThroughTheSlaveAndBothControllersAreAcknowledged) {
    FakeLine line;
    TestMachine machine;
    StartComm();
    pc::uart::AttachComLine(0, &line);
    pc::uart::ComUart(0).interruptOut = {[](void*, bool level) { pc::pic::SetIrqLevel(10, level); }};
    SetPortResources(0, 0, 10, 0);
    EXPECT_EQ(uart::AddressOf(0).vector, 0x72);
    PortRecord* port = nullptr;
    OpenPortAsIs(port, 0, 100, 100);
    ASSERT_EQ(GetCommStatus(), kSuccess);
    EXPECT_TRUE(port->options & kOptionSlaveController);
    EXPECT_EQ(pc::InPort(0xA1) & 0x04, 0);
    EXPECT_EQ(pc::InPort(0x21) & 0x04, 0);
    SetPortOptions(*port, 0);
    ClearPortOptions(*port, kOptionSlaveController);
    EXPECT_TRUE(port->options & kOptionSlaveController);
    for (char byte : std::string("slave")) {
        line.Feed(std::string(1, byte));
        Settle();
    }
    EXPECT_EQ(TakeAll(*port), "slave");
    for (uint16_t command : {0x20, 0xA0}) {
        pc::OutPort(command, 0x0B);  // read the in-service register
        EXPECT_EQ(pc::InPort(command), 0) << command;
    }
    ClosePort(port);
    EXPECT_EQ(pc::InPort(0xA1) & 0x04, 0x04);
    pc::uart::AttachComLine(0, nullptr);
}

TEST(UartDriver, DetectionTellsTheFourKindsApart) {
    struct Case {
        pc::uart::UartKind kind;
        uart::UartType type;
    };
    for (Case c : {Case{pc::uart::UartKind::Uart8250, uart::UartType::Uart8250}, Case{pc::uart::UartKind::Uart16450, uart::UartType::Uart16450},
                   Case{pc::uart::UartKind::Uart16550, uart::UartType::Uart16550}, Case{pc::uart::UartKind::Uart16550A, uart::UartType::Uart16550A}}) {
        TestMachine machine;
        pc::Settings settings = machine.Settings();
        settings.uarts[0] = c.kind;
        ASSERT_EQ(pc::PowerOn(settings), "");
        EXPECT_EQ(uart::DetectUartType(kCom1, uart::ProbeDepth::Full), c.type) << int(c.kind);
        EXPECT_FALSE(uart::FifoEnabled(kCom1)) << int(c.kind);  // the probe turned it off again
        uart::SetFifo(kCom1, uart::Fifo::On, 8);
        EXPECT_EQ(uart::FifoEnabled(kCom1), c.type == uart::UartType::Uart16550A) << int(c.kind);
        if (c.type == uart::UartType::Uart16550A) {
            EXPECT_EQ(uart::DetectUartType(kCom1, uart::ProbeDepth::Quick), c.type);
            EXPECT_TRUE(uart::FifoEnabled(kCom1));  // an enabled FIFO stays on
            uart::SetFifo(kCom1, uart::Fifo::Off, 0);
            EXPECT_FALSE(uart::FifoEnabled(kCom1));
        }
    }
    TestMachine machine;
    EXPECT_EQ(uart::DetectUartType(0x100, uart::ProbeDepth::Full), uart::UartType::None);
}

TEST(UartDriver, APlain8250SkipsTheFinalIerRewriteAndStillReceives) {
    FakeLine line;
    TestMachine machine;
    pc::Settings settings = machine.Settings();
    settings.uarts[0] = pc::uart::UartKind::Uart8250;
    ASSERT_EQ(pc::PowerOn(settings), "");
    pc::dos::LoadProgram("C:\\TEST.EXE", {});
    StartComm();
    pc::uart::AttachComLine(0, &line);
    PortRecord* port = nullptr;
    OpenPortAsIs(port, 0, 100, 100);
    ASSERT_EQ(GetCommStatus(), kSuccess);
    EXPECT_TRUE(port->plain8250);
    for (char byte : std::string("old")) {
        line.Feed(std::string(1, byte));
        Settle();
    }
    EXPECT_EQ(TakeAll(*port), "old");
    ClosePort(port);
    pc::uart::AttachComLine(0, nullptr);
}

}  // namespace
