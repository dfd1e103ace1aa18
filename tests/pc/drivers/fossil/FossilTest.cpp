#include "pc/drivers/fossil/Fossil.h"
#include "pc/drivers/fossil/FossilPort.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixtures/FakeLine.h"
#include "fixtures/TestMachine.h"
#include "pc/clock/Clock.h"
#include "pc/devices/keyboard/Keyboard.h"
#include "pc/devices/uart16550/UartBus.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"
#include "pc/machine/StopRequest.h"

namespace {

using namespace pc;

constexpr uint8_t kCom1Irq4Vector = 0x0C;

Registers Fossil(uint8_t function, uint16_t port = 0, uint8_t al = 0) {
    Registers registers;
    registers.SetAh(function);
    registers.SetAl(al);
    registers.dx = port;
    Intr(fossil::kSerialVector, registers);
    return registers;
}

class StandInFossil : public testing::Test {
protected:
    StandInFossil() : machine(TestMachine::Options{.fossil = true}) { uart::AttachComLine(0, &line); }
    ~StandInFossil() override { uart::AttachComLine(0, nullptr); }

    void Initialise() {
        Registers answer = Fossil(0x04);
        ASSERT_EQ(answer.ax, fossil::kSignature);
    }
    // Lets interrupts in until the condition holds, or a bound of idle waits.
    template <typename Condition>
    bool RunUntil(Condition condition) {
        for (int pass = 0; pass < 2000 && !condition(); ++pass) Yield();
        return condition();
    }
    std::string SendAll(const std::string& text) {
        for (char c : text) Fossil(0x01, 0, uint8_t(c));
        RunUntil([&] { return (Fossil(0x03).ah() & fossil::kStatusOutputEmpty) != 0; });
        return line.sent;
    }

    TestMachine machine;
    FakeLine line;
};

TEST_F(StandInFossil, InstallationSignatureAndInitialisation) {
    FarPtr entry = GetIntVec(fossil::kSerialVector);
    EXPECT_EQ(memory::RawWord(FarPtr{entry.segment, uint16_t(entry.offset + 6)}.Linear()), 0x1954);
    EXPECT_EQ(memory::RawByte(FarPtr{entry.segment, uint16_t(entry.offset + 8)}.Linear()), fossil::kHighestFunction);

    uart::SetBootSpeed(0, 9600);
    Registers answer = Fossil(0x04);
    EXPECT_EQ(answer.ax, 0x1954);
    EXPECT_EQ(answer.bl(), 0x1B);
    EXPECT_EQ(answer.bh(), 5);
    EXPECT_TRUE(line.dtr) << "04h raises DTR";
    EXPECT_NE(GetIntVec(kCom1Irq4Vector), FarPtr{}) << "the port's IRQ is the FOSSIL's";
    EXPECT_EQ(uart::FormatOf(uart::ComUart(0)).baud, 9600u) << "04h keeps the rate";

    EXPECT_EQ(Fossil(0x04, 8).ax, 0x0400) << "no ninth port: nothing answers";

    Fossil(0x05);
    EXPECT_TRUE(line.dtr) << "05h leaves DTR alone";
    Fossil(0x06, 0, 0);
    EXPECT_FALSE(line.dtr);
}

TEST_F(StandInFossil, LineParametersByRateCode) {
    Initialise();
    struct Case {
        uint8_t al;
        uint32_t baud;
        uint8_t dataBits, stopBits;
        Parity parity;
    };
    const Case cases[] = {
        {0x43, 300, 8, 1, Parity::None},   {0x63, 600, 8, 1, Parity::None},   {0x83, 1200, 8, 1, Parity::None},
        {0xA3, 2400, 8, 1, Parity::None},  {0xC3, 4800, 8, 1, Parity::None},  {0xE3, 9600, 8, 1, Parity::None},
        {0x03, 19200, 8, 1, Parity::None}, {0x23, 38400, 8, 1, Parity::None}, {0xFA, 9600, 7, 1, Parity::Even},
        {0xEC, 9600, 5, 2, Parity::Odd},
    };
    for (const Case& c : cases) {
        Registers answer = Fossil(0x00, 0, c.al);
        LineFormat format = uart::FormatOf(uart::ComUart(0));
        EXPECT_EQ(format.baud, c.baud) << int(c.al);
        EXPECT_EQ(format.dataBits, c.dataBits) << int(c.al);
        EXPECT_EQ(format.stopBits, c.stopBits) << int(c.al);
        EXPECT_EQ(format.parity, c.parity) << int(c.al);
        EXPECT_EQ(answer.al() & fossil::kStatusAlwaysSet, fossil::kStatusAlwaysSet) << "00h answers as 03h";
    }
}

TEST_F(StandInFossil, SendingAndStatus) {
    Initialise();
    Registers status = Fossil(0x03);
    EXPECT_EQ(status.ah(), fossil::kStatusRoomToSend | fossil::kStatusOutputEmpty);
    EXPECT_EQ(status.al(), 0x80 | 0x20 | 0x10 | fossil::kStatusAlwaysSet) << "DCD, DSR, CTS and bit 3";
    EXPECT_EQ(SendAll("hello"), "hello");

    line.room = false;  // the far side takes nothing: the ring fills, then 0Bh refuses
    int taken = 0;
    while (Fossil(0x0B, 0, 'x').ax == 1) ++taken;
    EXPECT_GE(taken, fossil::kDefaultBufferBytes);
    EXPECT_EQ(Fossil(0x03).ah() & fossil::kStatusRoomToSend, 0);
    Fossil(0x09);
    EXPECT_NE(Fossil(0x03).ah() & fossil::kStatusRoomToSend, 0) << "09h purges the output";
}

// 01h on a full ring waits for room, but neither for a caller who dropped nor
// past the host's stop: it returns with AH bit 7, the character not queued.
TEST_F(StandInFossil, SendWithWaitGivesUpOnCarrierLossAndOnTheStop) {
    struct Case {
        const char* what;
        void (*happen)(FakeLine&);
    };
    const Case cases[] = {
        {"the caller drops carrier",
         [](FakeLine& caller) {
             caller.inputs.dcd = false;
             caller.Changed();
         }},
        {"the host asks the program to stop", [](FakeLine&) { RequestStop(); }},
    };
    Initialise();
    line.room = false;
    while (Fossil(0x0B, 0, 'x').ax == 1) {
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t due = clock::NowUs() + 1'000'000;
        auto done = std::make_shared<bool>(false);  // the hook outlives the test
        AddCheckPointHook([done, due, caller = &line, happen = c.happen] {
            if (*done || clock::NowUs() < due) return;
            *done = true;
            happen(*caller);
        });
        Registers answer = Fossil(0x01, 0, 'y');
        EXPECT_GE(clock::NowUs(), due) << "it waited until then";
        EXPECT_NE(answer.ah() & fossil::kStatusTimedOut, 0);
        EXPECT_EQ(answer.ah() & fossil::kStatusRoomToSend, 0) << "the ring is still full";
        ClearStopRequest();
        line.inputs.dcd = true;
        line.Changed();
    }
    line.room = true;
    line.Changed();
    EXPECT_TRUE(RunUntil([&] { return (Fossil(0x03).ah() & fossil::kStatusOutputEmpty) != 0; }));
    EXPECT_EQ(line.sent.find('y'), std::string::npos) << "neither character went out";
}

TEST_F(StandInFossil, ReceivingWaitingAndLookingAhead) {
    Initialise();
    EXPECT_EQ(Fossil(0x0C).ax, 0xFFFF);
    line.Feed("ab");
    ASSERT_TRUE(RunUntil([] { return (Fossil(0x03).ah() & fossil::kStatusInputReady) != 0; }));
    EXPECT_EQ(Fossil(0x0C).ax, 'a') << "0Ch does not take it";
    EXPECT_EQ(Fossil(0x02).ax, 'a');
    EXPECT_EQ(Fossil(0x02).ax, 'b');

    // 02h sleeps in the idle wait until a byte comes: the caller types it a
    // virtual second later.
    uint64_t due = clock::NowUs() + 1'000'000;
    auto typed = std::make_shared<bool>(false);  // the hook outlives the test
    AddCheckPointHook([typed, due, caller = &line] {
        if (*typed || clock::NowUs() < due) return;
        *typed = true;
        caller->Feed("z");
    });
    EXPECT_EQ(Fossil(0x02).ax, 'z');
    EXPECT_GE(clock::NowUs(), due);

    line.Feed("junk");
    ASSERT_TRUE(RunUntil([] { return (Fossil(0x03).ah() & fossil::kStatusInputReady) != 0; }));
    Fossil(0x0A);
    EXPECT_EQ(Fossil(0x03).ah() & fossil::kStatusInputReady, 0) << "0Ah purges the input";
}

TEST_F(StandInFossil, HardwareFlowBothWays) {
    line.rtsHolds = true;
    Initialise();
    Fossil(0x0F, 0, 0xF0 | 0x02);  // CTS/RTS; the high nibble callers set is ignored
    line.inputs.cts = false;
    line.Changed();
    Fossil(0x01, 0, 'q');
    for (int pass = 0; pass < 50; ++pass) Yield();
    EXPECT_EQ(line.sent, "") << "CTS low holds output";
    line.inputs.cts = true;
    line.Changed();
    EXPECT_TRUE(RunUntil([&] { return line.sent == "q"; })) << "and its rise lets it go";

    // The caller pastes more than three quarters of the ring: RTS drops.
    line.Feed(std::string(fossil::kDefaultBufferBytes, 'p'));
    ASSERT_TRUE(RunUntil([&] { return !line.rts; }));
    EXPECT_FALSE(line.input.empty()) << "the caller is held back";
    while ((Fossil(0x03).ah() & fossil::kStatusInputReady) && !line.rts) Fossil(0x02);
    EXPECT_TRUE(line.rts) << "reading on raises RTS again";
    size_t got = 0;
    while (RunUntil([] { return (Fossil(0x03).ah() & fossil::kStatusInputReady) != 0; })) {
        Fossil(0x02);
        ++got;
    }
    EXPECT_GT(got, 0u);
    EXPECT_TRUE(line.input.empty()) << "the whole paste came in";
    EXPECT_EQ(Fossil(0x03).ah() & fossil::kStatusInputOverrun, 0) << "nothing was lost";
}

TEST_F(StandInFossil, SoftwareFlowBothWays) {
    Initialise();
    Fossil(0x0F, 0, 0x01 | 0x08);
    line.Feed("\x13");
    for (int pass = 0; pass < 50; ++pass) Yield();  // past the FIFO's time-out
    Fossil(0x01, 0, 'q');
    for (int pass = 0; pass < 50; ++pass) Yield();
    EXPECT_EQ(line.sent, "") << "XOFF holds output";
    EXPECT_EQ(Fossil(0x03).ah() & fossil::kStatusInputReady, 0) << "and is not stored";
    line.Feed("\x11");
    EXPECT_TRUE(RunUntil([&] { return line.sent == "q"; }));

    line.sent.clear();
    line.Feed(std::string(fossil::kDefaultBufferBytes, 'p'));
    ASSERT_TRUE(RunUntil([&] { return line.sent == "\x13"; })) << "XOFF sent when the ring is nearly full";
    while (Fossil(0x03).ah() & fossil::kStatusInputReady) Fossil(0x02);
    EXPECT_TRUE(RunUntil([&] { return line.sent == "\x13\x11"; })) << "XON once it drained";
}

TEST_F(StandInFossil, DriverInformationBlock) {
    uart::SetBootSpeed(0, 2400);
    Initialise();
    Fossil(0x01, 0, 'x');
    FarPtr buffer{0x2000, 0x0100};
    for (uint16_t index = 0; index < 21; ++index) memory::SetRawByte((buffer + index).Linear(), 0xFF);
    Registers request;
    request.SetAh(0x1B);
    request.cx = 21;
    request.es = buffer.segment;
    request.di = buffer.offset;
    Intr(fossil::kSerialVector, request);
    EXPECT_EQ(request.ax, fossil::kInfoSize);
    auto word = [&](uint16_t offset) { return memory::RawWord((buffer + offset).Linear()); };
    EXPECT_EQ(word(fossil::info::kStructureSize), 19);
    EXPECT_EQ(memory::RawByte((buffer + fossil::info::kSpecRevision).Linear()), 5);
    EXPECT_EQ(word(fossil::info::kInputSize), fossil::kDefaultBufferBytes);
    EXPECT_EQ(word(fossil::info::kInputFree), fossil::kDefaultBufferBytes);
    EXPECT_EQ(word(fossil::info::kOutputSize), fossil::kDefaultBufferBytes);
    EXPECT_LE(word(fossil::info::kOutputFree), fossil::kDefaultBufferBytes);
    EXPECT_EQ(memory::RawByte((buffer + fossil::info::kBaud).Linear()), 0xA3) << "2400 8N1";
    FarPtr id{word(fossil::info::kIdentification + 2), word(fossil::info::kIdentification)};
    EXPECT_EQ(memory::RawByte(id.Linear()), 'V');
    EXPECT_EQ(memory::RawByte((buffer + 19).Linear()), 0xFF) << "past the block, the caller's fill stays";

    request.SetAh(0x1B);
    request.cx = 4;
    Intr(fossil::kSerialVector, request);
    EXPECT_EQ(request.ax, 4) << "no more than CX";
}

// The ring sizes PC_FOSSIL_RX and PC_FOSSIL_TX give each port, with a line on
// COM1 whose caller holds the door back (CTS low): under CTS/RTS flow control
// what is queued stays in the send ring.
struct SizedFossil {
    SizedFossil(uint16_t receiveBytes, uint16_t sendBytes)
        : machine(TestMachine::Options{
              .fossil = true, .fossilReceiveBytes = receiveBytes, .fossilSendBytes = sendBytes}) {
        line.inputs.cts = false;
        uart::AttachComLine(0, &line);
    }
    ~SizedFossil() { uart::AttachComLine(0, nullptr); }

    TestMachine machine;
    FakeLine line;
};

// Function 1Bh's sizes and free counts, in block order.
struct RingWords {
    uint16_t inputSize, inputFree, outputSize, outputFree;
};

RingWords DriverInformation() {
    FarPtr buffer{0x2000, 0x0100};
    Registers request;
    request.SetAh(0x1B);
    request.cx = fossil::kInfoSize;
    request.es = buffer.segment;
    request.di = buffer.offset;
    Intr(fossil::kSerialVector, request);
    auto word = [&](uint16_t offset) { return memory::RawWord((buffer + offset).Linear()); };
    return {word(fossil::info::kInputSize), word(fossil::info::kInputFree), word(fossil::info::kOutputSize),
            word(fossil::info::kOutputFree)};
}

TEST(StandInFossilRings, DriverInformationReportsTheConfiguredSizes) {
    // Free counts after six bytes queued and three received.
    struct Case {
        uint16_t receive, send, receiveFree, sendFree;
    };
    const Case cases[] = {{64, 65535, 61, 65529}, {65535, 64, 65532, 58}, {1001, 333, 998, 327}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "receive " << c.receive << ", send " << c.send);
        SizedFossil sized(c.receive, c.send);
        ASSERT_EQ(Fossil(0x04).ax, fossil::kSignature);
        Fossil(0x0F, 0, fossil::kFlowCtsRts);
        RingWords empty = DriverInformation();
        EXPECT_EQ(empty.inputSize, c.receive);
        EXPECT_EQ(empty.inputFree, c.receive);
        EXPECT_EQ(empty.outputSize, c.send);
        EXPECT_EQ(empty.outputFree, c.send);

        for (char character : std::string("queued")) ASSERT_EQ(Fossil(0x0B, 0, uint8_t(character)).ax, 1);
        sized.line.Feed("abc");
        for (int pass = 0; pass < 2000 && DriverInformation().inputFree != c.receiveFree; ++pass) Yield();
        RingWords used = DriverInformation();
        EXPECT_EQ(used.inputFree, c.receiveFree);
        EXPECT_EQ(used.outputFree, c.sendFree);
        EXPECT_EQ(used.inputSize, c.receive);
        EXPECT_EQ(used.outputSize, c.send);

        unsigned taken = 0;
        while (Fossil(0x0B, 0, 'x').ax == 1) ++taken;
        EXPECT_EQ(taken, c.sendFree) << "0Bh fills the ring to its size";
        EXPECT_EQ(DriverInformation().outputFree, 0);
        EXPECT_EQ(sized.line.sent, "") << "CTS held everything back";
    }
}

TEST_F(StandInFossil, TimerDrainAndKeyboard) {
    Initialise();
    Registers timer = Fossil(0x07);
    EXPECT_EQ(timer.al(), 0x1C);
    EXPECT_EQ(timer.ah(), 18);
    EXPECT_EQ(timer.dx, 55);
    line.paced = true;
    for (char c : std::string("drain me")) Fossil(0x01, 0, uint8_t(c));
    Fossil(0x08);
    EXPECT_EQ(line.sent, "drain me") << "08h returns once everything left";

    EXPECT_EQ(Fossil(0x0D).ax, 0xFFFF);
    machine.PressKey({'k', 0x25});
    EXPECT_EQ(Fossil(0x0D).ax, 0x256B);
    EXPECT_EQ(Fossil(0x0E).ax, 0x256B);
}

TEST(StandInFossilOff, LeavesInt14AsTheBiosWould) {
    TestMachine machine;
    Registers answer = Fossil(0x04);
    EXPECT_EQ(answer.ax, 0x0400);
}

}  // namespace
