#include "door/core/DoorPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/CommLayer.h"
#include "comm/CommStatus.h"
#include "comm/Modem.h"
#include "comm/Port.h"
#include "comm/PortOperations.h"
#include "comm/PortTable.h"
#include "comm/Timers.h"
#include "comm/uart/UartAddressTable.h"
#include "door/core/CallerRecord.h"
#include "door/core/DoorInit.h"
#include "door/core/DoorOptions.h"
#include "door/core/KitState.h"
#include "door/interact/KeyInput.h"
#include "door/interact/Watchdog.h"
#include "fixtures/FakePortDriver.h"
#include "fixtures/ScriptedCaller.h"
#include "fixtures/TestMachine.h"
#include "pc/clock/Clock.h"
#include "pc/devices/speaker/Speaker.h"
#include "pc/devices/uart16550/UartBus.h"
#include "pc/devices/uart16550/Uart16550.h"
#include "pc/dos/Dos.h"
#include "pc/machine/Machine.h"
#include "pc/trace/Trace.h"
#include "support/console/Console.h"
#include "support/runtime/Program.h"
#include "support/runtime/Termination.h"

namespace {

constexpr uint8_t kCom1Vector = 0x0C;

// The exit procedure's port step, linked in after the comm layer as DoorInit
// links the kit's, so it runs before the clean-up of forgotten ports.
support::runtime::ExitProcedure previousExit = nullptr;
void ExitThroughDoorPort() {
    support::runtime::SetExitProc(previousExit);
    door::CloseDoorPort();
}

void FreshKit() {
    support::runtime::ResetRunTime();
    comm::StartCommLayer();
    previousExit = support::runtime::ExitProc();
    support::runtime::SetExitProc(ExitThroughDoorPort);
    support::console::ResetConsole();
    door::ResetDoorOptions();
    door::ResetKitState();
    door::ResetCallerRecord();
    door::Options().Local = false;
}

// The node files of a remote caller on COM1, read as the door reads them.
void RemoteNode(uint8_t comPort = 1) {
    door::DoorInfo& info = door::Caller().DoorInfo;
    info.Set(door::doorinfo::kComPort, comPort);
    info.Set(door::doorinfo::kLocalLogin, 0);
    door::Caller().DoorFileRead = door::Caller().BoardFileRead = true;
}

// The exit code of a start-up that ends the program; -1 when it went on.
int OpenEndingWith() {
    try {
        door::OpenDoorPort();
    } catch (const pc::dos::ProgramTerminated& ended) {
        return ended.code;
    }
    return -1;
}

std::string LocalScreen(const TestMachine& machine) {
    std::string text;
    for (int row = 0; row < 6; ++row) text += machine.ScreenText(row) + "|";
    return text;
}

class DoorPortOnUart : public ::testing::Test {
protected:
    DoorPortOnUart() {
        FreshKit();
        RemoteNode();
        caller = std::make_unique<ScriptedCaller>(1);
    }
    ~DoorPortOnUart() override {
        door::CloseDoorPort();
        caller.reset();
    }
    // Lets interrupts run until what the door queued has left (or a bound).
    void Settle() {
        for (int pass = 0; pass < 200 && door::Kit().port && door::Kit().port->outputCount; ++pass) pc::Yield();
    }

    TestMachine machine;
    std::unique_ptr<ScriptedCaller> caller;
};

TEST_F(DoorPortOnUart, OpensTheNodesPortWithFlowControlAndTheModemRecord) {
    ASSERT_EQ(OpenEndingWith(), -1);
    comm::PortRecord* port = door::Kit().port;
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(comm::GetCommStatus(), comm::kSuccess);
    EXPECT_EQ(port->comIndex, 0);
    EXPECT_EQ(port->baseAddress, 0x3F8);
    EXPECT_EQ(port->inputSize, 5000);
    EXPECT_EQ(port->outputSize, 5000);
    EXPECT_EQ(port->holdLines, comm::kMcrRts);
    EXPECT_EQ(port->flowMask, comm::kMsrCts);
    EXPECT_EQ(port->holdThreshold, 4000);
    EXPECT_EQ(port->releaseThreshold, 500);
    EXPECT_FALSE(comm::PortOptionsSet(*port, comm::kOptionDropLinesOnClose));
    EXPECT_FALSE(door::Kit().Modem.IsNone());
    EXPECT_TRUE(caller->Dtr());
    EXPECT_TRUE(caller->Rts());
    EXPECT_TRUE(door::Options().CarrierCheck);

    caller->Send(std::string("hi\xFF", 3));
    pc::Yield();
    std::string taken;
    while (comm::CharWaiting(*port)) {
        uint8_t character = 0;
        comm::TakeChar(*port, character);
        taken.push_back(char(character));
    }
    EXPECT_EQ(taken, std::string("hi\xFF", 3));
}

// A caller pastes far more than the receive buffer holds while the door waits
// for keys: RTS holds the caller back at the threshold and nothing is lost.
TEST_F(DoorPortOnUart, APasteOfAHundredKilobytesArrivesWhole) {
    ASSERT_EQ(OpenEndingWith(), -1);
    door::ResetKeyInput();
    door::ResetWatchdog();
    std::string paste;
    for (size_t i = 0; paste.size() < 100 * 1024; ++i) paste.push_back(char(1 + i * 7 % 255));
    caller->Send(paste);
    std::string taken;
    uint16_t mostWaiting = 0;
    while (taken.size() < paste.size()) {
        taken.push_back(char(door::WaitKey()));
        mostWaiting = std::max(mostWaiting, door::Kit().port->inputCount);
    }
    auto firstDifference = std::mismatch(taken.begin(), taken.end(), paste.begin()).first - taken.begin();
    EXPECT_TRUE(taken == paste) << "first difference at " << firstDifference;
    EXPECT_EQ(door::Kit().port->overflowCount, 0);
    EXPECT_LE(mostWaiting, 5000);
}

// The receive interrupt takes the whole burst into the port's buffer at once;
// the key wait then finds one key per pass, giving up its time slice on each.
// The machine must not idle to the next tick on those passes, whether the keys
// are single bytes or terminal sequences read over several passes.
TEST_F(DoorPortOnUart, ABurstOfControlKeysIsTakenWithinATick) {
    ASSERT_EQ(OpenEndingWith(), -1);
    constexpr uint64_t kTickUs = 54'925;
    const struct {
        const char* name;
        std::string key;
        int count;
    } kBursts[] = {{"Ctrl-A", "\x01", 200}, {"DEL", "\x7F", 100}, {"Left", "\x1B[D", 200}, {"Del", "\x1B[3~", 100}};
    for (const auto& burst : kBursts) {
        door::ResetKeyInput();
        door::ResetWatchdog();
        std::string bytes;
        for (int i = 0; i < burst.count; ++i) bytes += burst.key;
        caller->Send(bytes + "E");
        uint64_t start = pc::clock::NowUs();
        int taken = 0;
        while (door::GetKey() != 'E') ++taken;
        EXPECT_EQ(taken, burst.count) << burst.name;
        EXPECT_LT(pc::clock::NowUs() - start, kTickUs) << burst.name;
    }
}

// The BBS may leave the FIFO off or on. The open's own type probes leave an
// enabled FIFO at trigger level 14, whatever level the door chose before.
TEST_F(DoorPortOnUart, FifoIsOnWhateverTheBbsLeft) {
    for (uint8_t left : {0x00, 0x01, 0xC1}) {
        pc::OutPort(0x3F8 + pc::uart::kIirFcr, left);
        ASSERT_EQ(OpenEndingWith(), -1);
        EXPECT_EQ(pc::uart::ComUart(0).fcr & 0xC1, 0xC1) << int(left);
        door::CloseDoorPort();
        door::Options().Local = false;
    }
}

// Every value written to COM1's FCR, from a port trace's lines.
std::vector<uint8_t> FcrWrites(const std::string& trace) {
    const std::string fcr = " port out 03FAh ";
    std::vector<uint8_t> writes;
    for (size_t at = trace.find(fcr); at != std::string::npos; at = trace.find(fcr, at + 1))
        writes.push_back(uint8_t(std::stoi(trace.substr(at + fcr.size(), 2), nullptr, 16)));
    return writes;
}

// Start-up sets trigger level 8 (81h) only on a FIFO that was off. The open's
// probes then leave trigger 14 either way, so the port trace shows it.
TEST_F(DoorPortOnUart, StartUpSetsTheFifoOnlyWhenItWasOff) {
    struct Case {
        uint8_t left;  // what the BBS wrote to the FCR
        long triggerEightWrites;
    };
    const Case cases[] = {{0x00, 1}, {0x80, 1}, {0x01, 0}, {0x81, 0}, {0xC1, 0}};
    for (const Case& c : cases) {
        pc::OutPort(0x3F8 + pc::uart::kIirFcr, c.left);
        ASSERT_EQ(pc::trace::OpenTrace("ports.trc", pc::trace::kPorts), "");
        int ended = OpenEndingWith();
        pc::trace::CloseTrace();
        ASSERT_EQ(ended, -1);
        std::vector<uint8_t> writes = FcrWrites(machine.ReadFile("ports.trc"));
        EXPECT_FALSE(writes.empty()) << "the type probe writes the FCR";
        EXPECT_EQ(std::count(writes.begin(), writes.end(), 0x81), c.triggerEightWrites) << int(c.left);
        door::CloseDoorPort();
        door::Options().Local = false;
    }
}

TEST_F(DoorPortOnUart, ClosingDeliversWhatWasQueuedAndLeavesTheCallUp) {
    ASSERT_EQ(OpenEndingWith(), -1);
    pc::FarPtr doorsVector = pc::GetIntVec(kCom1Vector);
    for (char character : std::string("bye\r\n")) comm::SendChar(*door::Kit().port, uint8_t(character));
    door::CloseDoorPort();
    EXPECT_EQ(caller->Received(), "bye\r\n");
    EXPECT_EQ(door::Kit().port, nullptr);
    EXPECT_EQ(comm::PortAt(1), nullptr);
    EXPECT_TRUE(door::Kit().Modem.IsNone());
    EXPECT_FALSE(door::Options().CarrierCheck);
    EXPECT_NE(pc::GetIntVec(kCom1Vector), doorsVector) << "the vector found at open is back";
    EXPECT_TRUE(caller->Dtr());
    for (int pass = 0; pass < 10; ++pass) pc::Yield();
    EXPECT_TRUE(caller->Connected());
}

// A caller whose terminal holds the door back (CTS low) while the door ends:
// the transmitter is idle, but the queued text still gets its ten ticks.
TEST_F(DoorPortOnUart, ClosingWaitsForOutputHeldBackByTheCaller) {
    ASSERT_EQ(OpenEndingWith(), -1);
    caller->SetCts(false);
    pc::Yield();
    for (char character : std::string("last words")) comm::SendChar(*door::Kit().port, uint8_t(character));
    pc::Yield();
    ASSERT_NE(door::Kit().port->outputCount, 0);
    int32_t raiseAt = comm::TickCount() + 4;
    ScriptedCaller* held = caller.get();
    pc::AddCheckPointHook([held, raiseAt] {
        if (comm::TickCount() >= raiseAt && held->Connected()) held->SetCts(true);
    });
    door::CloseDoorPort();
    EXPECT_EQ(caller->Received(), "last words");
}

TEST_F(DoorPortOnUart, BoardConfigurationMovesThePort) {
    caller.reset();
    RemoteNode(3);
    door::Options().CarrierCheck = false;
    door::Caller().BoardConfig.Set(door::boardconfig::kPortIrq, 5);
    door::Caller().BoardConfig.Set(door::boardconfig::kPortBase, 0x3E8);
    ASSERT_EQ(OpenEndingWith(), -1);
    comm::uart::UartAddress& com3 = comm::uart::AddressOf(2);
    EXPECT_EQ(com3.base, 0x3E8);
    EXPECT_EQ(com3.irq, 5);
    EXPECT_EQ(com3.vector, 0x0D);
    EXPECT_EQ(door::Kit().port->irq, 5);
    EXPECT_EQ(door::Kit().port->vector, 0x0D);
}

TEST_F(DoorPortOnUart, WithoutCarrierCheckTheDoorOpensAnEmptyLine) {
    caller.reset();
    door::Options().CarrierCheck = false;
    ASSERT_EQ(OpenEndingWith(), -1);
    EXPECT_NE(door::Kit().port, nullptr);
    EXPECT_FALSE(comm::CarrierPresent(*door::Kit().port));
}

TEST(DoorPort, StartUpFailuresReportOnTheLocalScreenAndEndWithTheirLevel) {
    struct Case {
        const char* what;
        std::function<void(door::DoorInfo&, door::BoardConfig&)> node;
        bool callerOnLine;
        int level;
        const char* message;
        const char* named = "";  // the line naming what in the node files is wrong, above the message
    };
    const Case cases[] = {
        {"no caller", [](door::DoorInfo&, door::BoardConfig&) {}, false, 99, "No carrier..."},
        {"no UART at the configured base",
         [](door::DoorInfo&, door::BoardConfig& board) {
             board.Set(door::boardconfig::kPortBase, 0x300);
             board.Set(door::boardconfig::kPortIrq, 4);
         },
         true, 8906 & 0xFF, "Failed to open port..."},
        {"COM0", [](door::DoorInfo& info, door::BoardConfig&) { info.Set(door::doorinfo::kComPort, 0); }, true,
         8906 & 0xFF, "Failed to open port...", "PCEDOOR.DA0 names ComPort 0: the door knows COM1 to COM8."},
        {"COM9", [](door::DoorInfo& info, door::BoardConfig&) { info.Set(door::doorinfo::kComPort, 9); }, true,
         8906 & 0xFF, "Failed to open port...", "PCEDOOR.DA0 names ComPort 9: the door knows COM1 to COM8."},
        {"IRQ 1 (the keyboard's)",
         [](door::DoorInfo&, door::BoardConfig& board) {
             board.Set(door::boardconfig::kPortBase, 0x3F8);
             board.Set(door::boardconfig::kPortIrq, 1);
         },
         true, 18904 & 0xFF, "Failed to open port...", "EXPRESS.CF0 names PortIrq 1: the door takes IRQ 2 to 15."},
        {"FOSSIL asked for, none installed",
         [](door::DoorInfo& info, door::BoardConfig&) { info.Set(door::doorinfo::kCommType, 3); }, true,
         2950 & 0xFF, "Failed to open port..."},
    };
    for (const Case& c : cases) {
        TestMachine machine;
        FreshKit();
        RemoteNode();
        std::unique_ptr<ScriptedCaller> caller;
        if (c.callerOnLine) caller = std::make_unique<ScriptedCaller>(1);
        c.node(door::Caller().DoorInfo, door::Caller().BoardConfig);
        EXPECT_EQ(OpenEndingWith(), c.level) << c.what;
        std::string screen = LocalScreen(machine);
        constexpr size_t kRow = 81;  // 80 columns and the row mark
        size_t below = *c.named ? kRow : 0;
        EXPECT_EQ(screen.substr(0, strlen(c.named)), c.named) << c.what << ": " << screen;
        EXPECT_EQ(screen.substr(below + kRow, strlen(c.message) + 1), c.message + std::string(" ")) << c.what << ": " << screen;
        std::string code = "Error code: " + std::to_string(c.level) + " ";
        EXPECT_EQ(screen.substr(below + 2 * kRow, code.size()), code) << c.what << ": " << screen;
        EXPECT_EQ(comm::PortAt(1), nullptr) << c.what << ": the end closes what was opened";
        EXPECT_EQ(door::Kit().port, nullptr) << c.what;
    }
}

TEST(DoorPort, ANodeThatSaysFossilOpensThroughThePcsFossil) {
    TestMachine machine(TestMachine::Options{.fossil = true});
    FreshKit();
    RemoteNode();
    door::Caller().DoorInfo.Set(door::doorinfo::kCommType, door::doorinfo::kCommTypeFossil);
    auto caller = std::make_unique<ScriptedCaller>(1);
    ASSERT_EQ(OpenEndingWith(), -1);
    comm::PortRecord* port = door::Kit().port;
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(comm::GetCommStatus(), comm::kSuccess);
    EXPECT_EQ(port->tablePosition, comm::kFirstFossilPosition);
    EXPECT_EQ(port->options, 0xA077 & ~comm::kOptionDropLinesOnClose) << "A000h set, closing leaves DTR";
    EXPECT_EQ(port->holdLines, 1) << "hardware flow through 0Fh";
    EXPECT_FALSE(door::Kit().Modem.IsNone());
    EXPECT_TRUE(caller->Dtr());
    EXPECT_TRUE(caller->Rts());
    EXPECT_TRUE(comm::CarrierPresent(*port));

    door::CloseDoorPort();
    EXPECT_EQ(comm::PortAt(comm::kFirstFossilPosition), nullptr);
    EXPECT_TRUE(caller->Dtr()) << "closing leaves DTR as it was";
    caller.reset();
}

TEST(DoorPort, FailureReportLayout) {
    TestMachine machine;
    FreshKit();
    support::console::Write("before");
    size_t tones = pc::speaker::Tones().size();
    EXPECT_THROW(door::PortFailure(202, "Failed to open port..."), pc::dos::ProgramTerminated);
    EXPECT_EQ(machine.ScreenText(0, 0, 7), "before ");
    EXPECT_EQ(machine.ScreenText(1, 0, 23), "Failed to open port... ");
    EXPECT_EQ(machine.ScreenText(2, 0, 16), "Error code: 202 ");
    EXPECT_EQ(pc::speaker::Tones().size(), tones + 1) << "the bell rings";
    EXPECT_EQ(machine.ScreenText(3, 0, 80), std::string(80, ' '));
}

TEST(DoorPort, IrqVectors) {
    const std::pair<uint8_t, uint8_t> cases[] = {{2, 0x0A}, {3, 0x0B}, {4, 0x0C}, {7, 0x0F}, {8, 0x70},
                                                 {10, 0x72}, {15, 0x77}, {0, 0},  {1, 0},   {16, 0}};
    for (auto [irq, vector] : cases) EXPECT_EQ(door::IrqVector(irq), vector) << int(irq);
}

class DoorPortOnFake : public ::testing::Test {
protected:
    DoorPortOnFake() {
        FreshKit();
        comm::InstallPortOperations(comm::CurrentPortOperations());
        driver = std::make_unique<FakePortDriver>();
        comm::OpenPortAsIs(door::Kit().port, 0, 5000, 5000);
        comm::CreateModemRecord(door::Kit().Modem, *door::Kit().port);
    }

    TestMachine machine;
    std::unique_ptr<FakePortDriver> driver;
};

TEST_F(DoorPortOnFake, HangUpDropsDtrForThePauseOnlyWhenRemote) {
    door::HangUpCaller();
    ASSERT_EQ(driver->modemControlHistory.size(), 2u);
    EXPECT_EQ(driver->modemControlHistory[0] & comm::kMcrDtr, 0);
    EXPECT_EQ(driver->modemControlHistory[1] & comm::kMcrDtr, comm::kMcrDtr);
    EXPECT_GE(driver->modemControlTicks[1] - driver->modemControlTicks[0], comm::kHangUpPauseTicks);

    driver->modemControlHistory.clear();
    door::Options().Local = true;
    door::HangUpCaller();
    EXPECT_TRUE(driver->modemControlHistory.empty());
}

TEST_F(DoorPortOnFake, ClosingFlushesInputAndReleasesPortAndModem) {
    driver->received = "unread";
    door::CloseDoorPort();
    EXPECT_EQ(driver->inputFlushes, 1);
    EXPECT_EQ(door::Kit().port, nullptr);
    EXPECT_TRUE(door::Kit().Modem.IsNone());
    EXPECT_FALSE(door::Options().CarrierCheck);
    door::CloseDoorPort();  // a second end (a halt inside the exit chain) finds nothing left
    EXPECT_EQ(driver->inputFlushes, 1);
}

TEST_F(DoorPortOnFake, LocalModeLeavesThePortAlone) {
    door::Options().Local = true;
    door::CloseDoorPort();
    EXPECT_NE(door::Kit().port, nullptr);
    EXPECT_EQ(driver->inputFlushes, 0);
    comm::ClosePort(door::Kit().port);
    comm::FreeModemRecord(door::Kit().Modem);
}

}  // namespace
