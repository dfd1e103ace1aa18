#include "pc/devices/pic8259/Pic8259.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/FakeLine.h"
#include "fixtures/TestMachine.h"
#include "pc/devices/uart16550/UartBus.h"
#include "pc/machine/Machine.h"

namespace {

using namespace pc::pic;

constexpr uint8_t kReadIrr = 0x0A;
constexpr uint8_t kReadIsr = 0x0B;

// Records which vectors ran; each handler acknowledges as a program's own would
// (or not, when told to leave the controller alone).
struct Recorder {
    std::vector<uint8_t> taken;
    bool sendEoi = true;

    void Hook(uint8_t vector) {
        pc::SetIntVec(vector, AddTestHandler([this, vector](pc::Registers&) {
                          taken.push_back(vector);
                          if (!sendEoi) return;
                          if (vector >= kSlaveVectorBase) pc::OutPort(kSlaveCommandPort, kOcw2NonSpecificEoi);
                          pc::OutPort(kMasterCommandPort, kOcw2NonSpecificEoi);
                      }));
    }
    void HookAll() {
        for (uint8_t irq = 0; irq < 8; ++irq) Hook(uint8_t(kMasterVectorBase + irq));
        for (uint8_t irq = 0; irq < 8; ++irq) Hook(uint8_t(kSlaveVectorBase + irq));
    }
};

// A device changes its output; the CPU looks at the next check point.
void Raise(unsigned irq, bool level = true) {
    SetIrqLevel(irq, level);
    pc::CheckPoint(pc::CheckPointKind::PortAccess);
}

void Unmask(uint8_t master, uint8_t slave) {
    pc::OutPort(kMasterDataPort, master);
    pc::OutPort(kSlaveDataPort, slave);
}

TEST(Pic8259, BiosProgrammingLeavesOnlyTimerKeyboardAndCascadeOpen) {
    TestMachine machine;
    EXPECT_EQ(pc::InPort(kMasterDataPort), 0xF8);
    EXPECT_EQ(pc::InPort(kSlaveDataPort), 0xFF);
    EXPECT_TRUE(pc::HasInterruptController());
}

// ICW1 starts afresh: mask clear, IRR read, special mask and
// poll forgotten, nothing in service.
TEST(Pic8259, InitialisationStartsFromTheDataSheetsState) {
    TestMachine machine;
    Recorder recorder;
    recorder.HookAll();
    recorder.sendEoi = false;
    Unmask(0x00, 0x00);
    Raise(3);
    pc::OutPort(kMasterCommandPort, kOcw3 | kOcw3SpecialMaskChange | kOcw3SetSpecialMask | kOcw3ReadRegister | kOcw3ReadIsr);
    ProgramAsBios();
    EXPECT_EQ(pc::InPort(kMasterDataPort), 0xF8);
    EXPECT_EQ(pc::InPort(kMasterCommandPort), 0x00) << "IRR is read again, and the edge sense is reset: 3 still high requests nothing";
    Unmask(0x00, 0x00);
    Raise(3, false);
    Raise(3);
    EXPECT_EQ(recorder.taken, (std::vector<uint8_t>{0x0B, 0x0B})) << "nothing was left in service to hold it back";
}

TEST(Pic8259, VectorsAndPriorityAcrossTheCascade) {
    struct Case {
        std::vector<unsigned> raised;  // all requested at once, with interrupts off
        std::vector<uint8_t> taken;    // the order the CPU takes them
    };
    const Case cases[] = {
        {{4}, {0x0C}},
        {{3}, {0x0B}},
        {{10}, {0x72}},
        {{15}, {0x77}},
        {{4, 3}, {0x0B, 0x0C}},
        {{3, 10}, {0x72, 0x0B}},  // the slave's levels sit at master input 2
        {{12, 9, 1}, {0x09, 0x71, 0x74}},
    };
    for (const Case& c : cases) {
        TestMachine machine;
        Recorder recorder;
        recorder.HookAll();
        Unmask(0x00, 0x00);
        pc::DisableInterrupts();
        for (unsigned irq : c.raised) SetIrqLevel(irq, true);
        pc::EnableInterrupts();
        EXPECT_EQ(recorder.taken, c.taken);
    }
}

// Rotation moves the lowest priority (OCW2 set priority): the level after it
// is served first, and a level in service holds back only those after it in
// that order.
TEST(Pic8259, RotatedPriorityServesFromTheLevelAfterTheLowest) {
    struct Case {
        uint8_t lowest;
        std::vector<unsigned> raised;  // one after another, each with interrupts on
        std::vector<uint8_t> taken;
    };
    const Case cases[] = {
        {3, {6, 7}, {0x0E}},        // 7 comes after 6 from 4 on: held back
        {3, {6, 5}, {0x0E, 0x0D}},  // 5 comes before 6: nests
        {3, {0, 4}, {0x08, 0x0C}},  // 4 is served first of all
        {4, {4, 5}, {0x0C, 0x0D}},  // the lowest level itself is last of all
        {7, {1, 0}, {0x09, 0x08}},  // the power-on order
        {0, {1, 7}, {0x09}},        // 1 comes first once 0 is last
    };
    for (const Case& c : cases) {
        TestMachine machine;
        Recorder recorder;
        recorder.HookAll();
        recorder.sendEoi = false;  // each stays in service
        Unmask(0x00, 0x00);
        pc::OutPort(kMasterCommandPort, uint8_t(kOcw2SetPriority | c.lowest));
        for (unsigned irq : c.raised) Raise(irq);
        EXPECT_EQ(recorder.taken, c.taken) << int(c.lowest);
    }
}

// Requested together, they are served from the level after the lowest on.
TEST(Pic8259, RotatedPriorityOrdersRequestsThatWaitTogether) {
    struct Case {
        uint8_t lowest;
        std::vector<unsigned> raised;  // all requested at once, with interrupts off
        std::vector<uint8_t> taken;
    };
    const Case cases[] = {
        {3, {1, 5}, {0x0D, 0x09}},
        {5, {4, 6, 0}, {0x0E, 0x08, 0x0C}},
        {6, {6, 7}, {0x0F, 0x0E}},
    };
    for (const Case& c : cases) {
        TestMachine machine;
        Recorder recorder;
        recorder.HookAll();
        Unmask(0x00, 0x00);
        pc::OutPort(kMasterCommandPort, uint8_t(kOcw2SetPriority | c.lowest));
        pc::DisableInterrupts();
        for (unsigned irq : c.raised) SetIrqLevel(irq, true);
        pc::EnableInterrupts();
        EXPECT_EQ(recorder.taken, c.taken) << int(c.lowest);
    }
}

TEST(Pic8259, MaskedRequestWaitsForItsUnmasking) {
    TestMachine machine;
    Recorder recorder;
    recorder.HookAll();
    Unmask(0xFF & ~0x04, 0xFF);
    SetIrqLevel(10, true);
    pc::CheckPoint(pc::CheckPointKind::PortAccess);
    EXPECT_TRUE(recorder.taken.empty());
    pc::OutPort(kSlaveCommandPort, kReadIrr);
    EXPECT_EQ(pc::InPort(kSlaveCommandPort), 0x04);
    Unmask(0xFF & ~0x04, 0xFF & ~0x04);
    EXPECT_EQ(recorder.taken, std::vector<uint8_t>{0x72});
}

// Automatic EOI (ICW4 bit 1): the acknowledge leaves nothing in service, so
// requests waiting together are taken one after another without an EOI; in
// normal EOI mode the first holds the rest back.
TEST(Pic8259, AutomaticEoiTakesWaitingRequestsWithoutAnEoi) {
    for (bool autoEoi : {false, true}) {
        TestMachine machine;
        Recorder recorder;
        recorder.HookAll();
        recorder.sendEoi = false;
        pc::OutPort(kMasterCommandPort, kIcw1 | kIcw1NeedsIcw4);
        pc::OutPort(kMasterDataPort, kMasterVectorBase);
        pc::OutPort(kMasterDataPort, 1u << kCascadeInput);
        pc::OutPort(kMasterDataPort, uint8_t(0x01 | (autoEoi ? kIcw4AutoEoi : 0)));
        Unmask(0x00, 0x00);
        pc::DisableInterrupts();
        for (unsigned irq : {5u, 3u, 4u}) SetIrqLevel(irq, true);
        pc::EnableInterrupts();
        std::vector<uint8_t> expected = autoEoi ? std::vector<uint8_t>{0x0B, 0x0C, 0x0D} : std::vector<uint8_t>{0x0B};
        EXPECT_EQ(recorder.taken, expected) << (autoEoi ? "automatic EOI" : "normal EOI");
        pc::OutPort(kMasterCommandPort, kReadIsr);
        EXPECT_EQ(pc::InPort(kMasterCommandPort), autoEoi ? 0x00 : 0x08);
    }
}

TEST(Pic8259, InServiceBlocksUntilEndOfInterruptOnBothControllers) {
    TestMachine machine;
    Recorder recorder;
    recorder.HookAll();
    recorder.sendEoi = false;
    Unmask(0x00, 0x00);
    Raise(10, true);
    ASSERT_EQ(recorder.taken, std::vector<uint8_t>{0x72});
    pc::OutPort(kSlaveCommandPort, kReadIsr);
    EXPECT_EQ(pc::InPort(kSlaveCommandPort), 0x04);
    pc::OutPort(kMasterCommandPort, kReadIsr);
    EXPECT_EQ(pc::InPort(kMasterCommandPort), 0x04);

    Raise(10, false);
    Raise(10, true);
    Raise(5, true);  // lower than input 2: waits too
    EXPECT_EQ(recorder.taken.size(), 1u);
    pc::OutPort(kSlaveCommandPort, kOcw2NonSpecificEoi);
    EXPECT_EQ(recorder.taken.size(), 1u) << "the master still has input 2 in service";
    pc::OutPort(kMasterCommandPort, kOcw2SpecificEoi | kCascadeInput);
    EXPECT_EQ(recorder.taken, (std::vector<uint8_t>{0x72, 0x72}));
    pc::OutPort(kSlaveCommandPort, kOcw2NonSpecificEoi);
    pc::OutPort(kMasterCommandPort, kOcw2NonSpecificEoi);
    EXPECT_EQ(recorder.taken, (std::vector<uint8_t>{0x72, 0x72, 0x0D}));
}

// Poll mode: with the CPU's interrupts off, a program asks the controller
// itself; the read acknowledges, so the level is then in service.
TEST(Pic8259, PollCommandAnswersAndAcknowledgesTheHighestRequest) {
    TestMachine machine;
    Recorder recorder;
    recorder.HookAll();
    Unmask(0x00, 0x00);
    pc::DisableInterrupts();
    pc::OutPort(kMasterCommandPort, kOcw3 | kOcw3Poll);
    EXPECT_EQ(pc::InPort(kMasterCommandPort), 0x00) << "nothing pending";
    Raise(5);
    Raise(3);
    pc::OutPort(kMasterCommandPort, kOcw3 | kOcw3Poll);
    EXPECT_EQ(pc::InPort(kMasterCommandPort), kPollRequest | 3);
    EXPECT_EQ(pc::InPort(kMasterCommandPort), 0x20) << "after the poll word, IRR again: 5 still requested";
    pc::OutPort(kMasterCommandPort, kReadIsr);
    EXPECT_EQ(pc::InPort(kMasterCommandPort), 0x08) << "3 in service";
    pc::OutPort(kMasterCommandPort, kOcw2NonSpecificEoi);
    pc::EnableInterrupts();
    EXPECT_EQ(recorder.taken, std::vector<uint8_t>{0x0D}) << "only 5 comes as an interrupt";
}

// Special mask mode: a handler that masks its own level lets lower levels in
// before its EOI; out of the mode the level in service holds them back.
TEST(Pic8259, SpecialMaskModeLetsLowerLevelsPastAMaskedOneInService) {
    for (bool special : {false, true}) {
        TestMachine machine;
        Recorder recorder;
        recorder.HookAll();
        recorder.sendEoi = false;
        Unmask(0x00, 0x00);
        Raise(3);
        ASSERT_EQ(recorder.taken, std::vector<uint8_t>{0x0B});
        pc::OutPort(kMasterDataPort, 0x08);  // mask level 3, still in service
        if (special) pc::OutPort(kMasterCommandPort, kOcw3 | kOcw3SpecialMaskChange | kOcw3SetSpecialMask);
        Raise(5);
        EXPECT_EQ(recorder.taken.size(), special ? 2u : 1u) << special;
        if (special) {
            EXPECT_EQ(recorder.taken.back(), 0x0D);
            pc::OutPort(kMasterCommandPort, kOcw3 | kOcw3SpecialMaskChange);
            Raise(6);
            EXPECT_EQ(recorder.taken.size(), 2u) << "the mode off: 3 and 5 in service hold 6 back";
        }
    }
}

// A spurious IRQ 7 (a request gone before the acknowledge) has nothing in
// service; the BIOS's default handler must not end another level's service.
TEST(Pic8259, TheDefaultHandlerLeavesASpuriousIrq7AndIrq15Alone) {
    TestMachine machine;
    Recorder recorder;
    recorder.Hook(0x0C);
    recorder.Hook(0x72);
    recorder.sendEoi = false;
    Unmask(0x00, 0x00);
    Raise(4);
    ASSERT_EQ(recorder.taken, std::vector<uint8_t>{0x0C});
    pc::Intr(0x0F);  // what the CPU runs for a spurious IRQ 7
    pc::OutPort(kMasterCommandPort, kReadIsr);
    EXPECT_EQ(pc::InPort(kMasterCommandPort), 0x10) << "IRQ 4 still in service";

    // A spurious IRQ 15 leaves the master's input 2 in service, which its EOI ends.
    pc::OutPort(kMasterCommandPort, kOcw2NonSpecificEoi);
    Raise(10);
    pc::OutPort(kMasterCommandPort, kReadIsr);
    ASSERT_EQ(pc::InPort(kMasterCommandPort), 0x04);
    pc::OutPort(kSlaveCommandPort, kOcw2NonSpecificEoi);  // the slave's level gone: as if it never were
    pc::Intr(0x77);
    pc::OutPort(kMasterCommandPort, kReadIsr);
    EXPECT_EQ(pc::InPort(kMasterCommandPort), 0x00);
}

TEST(Pic8259, EdgeTriggeredLineHeldHighRaisesOneRequest) {
    TestMachine machine;
    Recorder recorder;
    recorder.HookAll();
    Unmask(0x00, 0x00);
    Raise(4, true);
    Raise(4, true);
    EXPECT_EQ(recorder.taken, std::vector<uint8_t>{0x0C});
    Raise(4, false);
    Raise(4, true);
    EXPECT_EQ(recorder.taken, (std::vector<uint8_t>{0x0C, 0x0C}));
}

// The reason a UART interrupt handler rewrites IER before it returns: a cause
// left pending keeps the line high, and only a fresh edge brings the CPU back.
TEST(Pic8259, UartLineLeftHighNeedsAnIerRewriteForAnotherInterrupt) {
    TestMachine machine;
    FakeLine line;
    pc::uart::AttachComLine(0, &line);
    Recorder recorder;
    recorder.Hook(0x0C);
    constexpr uint16_t kCom1 = 0x3F8;
    pc::InPort(kCom1 + pc::uart::kMsr);
    pc::OutPort(kCom1 + pc::uart::kMcr, pc::uart::kMcrOut2 | pc::uart::kMcrDtr);
    pc::OutPort(kCom1 + pc::uart::kIer, pc::uart::kIerModemStatus);
    pc::OutPort(kMasterDataPort, 0xF8 & ~0x10);
    EXPECT_TRUE(recorder.taken.empty()) << "no modem change yet";
    line.inputs.dcd = false;
    line.Changed();
    pc::CheckPoint(pc::CheckPointKind::PortAccess);
    EXPECT_EQ(recorder.taken.size(), 1u);
    pc::OutPort(kCom1 + pc::uart::kLcr, 0x03);
    EXPECT_EQ(recorder.taken.size(), 1u) << "MSR unread: the line stayed high, no new edge";
    pc::OutPort(kCom1 + pc::uart::kIer, 0);
    pc::OutPort(kCom1 + pc::uart::kIer, pc::uart::kIerModemStatus);
    EXPECT_EQ(recorder.taken.size(), 2u);
    pc::uart::AttachComLine(0, nullptr);
}

}  // namespace
