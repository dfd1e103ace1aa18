#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>

#include "fixtures/DoorEnding.h"
#include "fixtures/TestMachine.h"
#include "pc/drivers/ems/Ems.h"
#include "pc/drivers/xms/Xms.h"
#include "shell/SwapEngine.h"
#include "shell/SwapFixture.h"
#include "support/runtime/Vectors.h"

namespace {

using namespace shell;
using namespace swaptest;

// A driver's answer on its way back: `fault` sees each call as it was made and
// the answer the driver gave, and may turn that answer into a failure.
using Fault = std::function<void(const pc::Registers& call, pc::Registers& answer)>;

enum class Driver { Ems, Xms, Dos };

constexpr std::array<uint8_t, 3> kDriverVectors{0x21, 0x2F, 0x67};

// Puts a fault between the swap engine and one driver, for as long as it lives.
class FaultyDriver {
public:
    FaultyDriver(Driver driver, Fault fault) : driver_(driver) {
        for (size_t i = 0; i < kDriverVectors.size(); ++i) saved_[i] = pc::GetIntVec(kDriverVectors[i]);
        switch (driver) {
        case Driver::Ems:
            // In the manager's own segment, where programs look for its name.
            pc::SetIntVec(0x67, Interpose({pc::ems::kDeviceSegment, 0x0040}, pc::GetIntVec(0x67), fault));
            break;
        case Driver::Xms: {
            pc::Registers entry;
            entry.ax = 0x4310;
            pc::Intr(0x2F, entry);
            pc::FarPtr faulty = Interpose(pc::AllocateNativeAddress(), {entry.es, entry.bx}, fault);
            Fault giveFaulty = [faulty](const pc::Registers& call, pc::Registers& answer) {
                if (call.ax != 0x4310) return;
                answer.es = faulty.segment;
                answer.bx = faulty.offset;
            };
            pc::SetIntVec(0x2F, Interpose(pc::AllocateNativeAddress(), pc::GetIntVec(0x2F), giveFaulty));
            break;
        }
        case Driver::Dos:
            pc::SetIntVec(0x21, Interpose(pc::AllocateNativeAddress(), pc::GetIntVec(0x21), fault));
            // As if loaded before the door: the run-time's exchange leaves it in place for the swap.
            support::runtime::SaveStartVectors();
            break;
        }
    }
    ~FaultyDriver() {
        for (size_t i = 0; i < kDriverVectors.size(); ++i) pc::SetIntVec(kDriverVectors[i], saved_[i]);
        if (driver_ == Driver::Dos) support::runtime::SaveStartVectors();
    }
    FaultyDriver(const FaultyDriver&) = delete;
    FaultyDriver& operator=(const FaultyDriver&) = delete;

private:
    static pc::FarPtr Interpose(pc::FarPtr at, pc::FarPtr driver, Fault fault) {
        RegisterTestHandler(at, [driver, fault](pc::Registers& registers) {
            pc::Registers call = registers;
            pc::CallFar(driver, registers);
            fault(call, registers);
        });
        return at;
    }

    Driver driver_;
    std::array<pc::FarPtr, kDriverVectors.size()> saved_;
};

void FailEms(pc::Registers& answer) { answer.SetAh(0x80); }  // internal error in the manager

void FailXms(pc::Registers& answer) {
    answer.ax = 0;
    answer.SetBl(0x8F);  // unrecoverable driver error
}

void FailDos(pc::Registers& answer, uint16_t error) {
    answer.ax = error;
    answer.SetCarry(true);
}

// The XMS move structure of a call: its length, and the handle it reads from.
uint32_t MoveLength(const pc::Registers& call) { return pc::PeekDword({call.ds, call.si}); }
uint16_t MoveSource(const pc::Registers& call) { return pc::PeekWord({call.ds, uint16_t(call.si + 4)}); }

bool ChildHasRun() { return pc::dos::LastChildMemory().psp != 0; }

pc::dos::ChildOutcome Exited() { return {pc::dos::ChildEnd::Exited, 0}; }

// What stays behind when the child ends: the block keeps its memory, with DOS.
void StayResident(uint16_t segment) { pc::PokeWord({uint16_t(segment - 1), 1}, 0x0008); }

// The chain changed between the preparation and the swap-out: a block that was
// counted has gone. Nothing of the door is given up and the medium is released.
TEST_F(SwapTest, ABlockCountedButGoneBeforeTheSwapOutIsMissing) {
    pc::ems::InstallEms(1024);
    Allocate(0x40);
    uint16_t gone = Allocate(0x40);
    Child([](const pc::dos::HostProgram&) { return Exited(); });
    SwapControl control;
    ASSERT_EQ(PrepareSwap(kSwapEms, "", control), int(SwapMethod::Ems));
    EXPECT_EQ(control.extraBlocks, 3) << "the environment and the two blocks";
    Free(gone);
    DoorMemory before = Snapshot();
    SwapRequest request;
    request.program = "C:\\COMMAND.COM";
    EXPECT_EQ(RunSwapped(control, request), 0x0501);
    EXPECT_EQ(runs_, 0);
    EXPECT_EQ(Difference(Snapshot(), before), "");
    EXPECT_EQ(EmsFreePages(), 64);
}

TEST_F(SwapTest, AnImageThatCannotBeWrittenLeavesTheDoorAsItWasAndReleasesTheMedium) {
    uint16_t swapFile = 0;
    struct Case {
        const char* what;
        unsigned emsKb, xmsKb;
        Driver driver;
        Fault fault;
    } cases[] = {
        {"an EMS page that cannot be mapped", 1024, 0, Driver::Ems,
         [](const pc::Registers& call, pc::Registers& answer) {
             if (call.ah() == 0x44 && call.bx == 1) FailEms(answer);
         }},
        {"the page frame that cannot be unmapped at the end", 1024, 0, Driver::Ems,
         [](const pc::Registers& call, pc::Registers& answer) {
             if (call.ah() == 0x44 && call.bx == 0xFFFF) FailEms(answer);
         }},
        {"an XMS move of a block's descriptor", 0, 1024, Driver::Xms,
         [](const pc::Registers& call, pc::Registers& answer) {
             if (call.ah() == 0x0B && MoveLength(call) == 16) FailXms(answer);
         }},
        {"a short write: the disk is full", 0, 0, Driver::Dos,
         [](const pc::Registers& call, pc::Registers& answer) {
             if (call.ah() == 0x40 && call.cx > 1) answer.ax = uint16_t(call.cx / 2);
         }},
        {"a write DOS refuses", 0, 0, Driver::Dos,
         [](const pc::Registers& call, pc::Registers& answer) {
             if (call.ah() == 0x40 && call.cx > 1) FailDos(answer, 0x1D);  // write fault
         }},
        {"the swap file that cannot be closed", 0, 0, Driver::Dos,
         [&swapFile](const pc::Registers& call, pc::Registers& answer) {
             if (call.ah() == 0x5A && !answer.Carry()) swapFile = answer.ax;
             if (call.ah() == 0x3E && call.bx == swapFile) FailDos(answer, 0x06);
         }},
    };
    Child([](const pc::dos::HostProgram&) { return Exited(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::ems::InstallEms(c.emsKb);
        pc::xms::InstallXms(c.xmsKb);
        DoorMemory before = Snapshot();
        {
            FaultyDriver faulty(c.driver, c.fault);
            EXPECT_EQ(Shell(), 0x0502);
        }
        EXPECT_EQ(runs_, 0);
        EXPECT_EQ(Difference(Snapshot(), before), "");
        EXPECT_EQ(c.emsKb ? EmsFreePages() : 0, c.emsKb / 16) << "EMS handed back";
        EXPECT_EQ(c.xmsKb ? XmsFreeKb() : 0, c.xmsKb) << "XMS handed back";
        EXPECT_TRUE(SwapFiles().empty());
    }
}

// A child that stays resident in the memory the door's own block must grow back
// over: the door cannot have its memory back, and the process ends.
TEST_F(SwapTest, AnOwnBlockThatCannotGrowBackEndsTheProcessWith255) {
    pc::ems::InstallEms(1024);
    Child([](const pc::dos::HostProgram&) {
        uint16_t child = pc::dos::LastChildMemory().psp;
        pc::Registers shrink;
        shrink.ax = 0x4A00;
        shrink.es = child;
        shrink.bx = 0x100;
        pc::Intr(0x21, shrink);
        EXPECT_FALSE(shrink.Carry());
        StayResident(child);
        return Exited();
    });
    std::optional<DoorEnding> ended = RunUntilTheDoorEnds([this] { Shell(); });
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, 255);
    EXPECT_EQ(runs_, 1);
}

// The image cannot be read back: the medium is released and the process ends.
struct LostImage {
    const char* what;
    unsigned emsKb, xmsKb;
    std::optional<Driver> driver;
    Fault fault;
    std::function<void()> child;  // what the child does besides
};

void PrintTo(const LostImage& c, std::ostream* out) { *out << c.what; }

class SwapInFailure : public SwapTest, public testing::WithParamInterface<LostImage> {};

TEST_P(SwapInFailure, ReleasesTheMediumAndEndsTheProcessWith255) {
    const LostImage& c = GetParam();
    pc::ems::InstallEms(c.emsKb);
    pc::xms::InstallXms(c.xmsKb);
    std::optional<FaultyDriver> faulty;
    if (c.driver) faulty.emplace(*c.driver, c.fault);
    Child([&c](const pc::dos::HostProgram&) {
        if (c.child) c.child();
        return Exited();
    });
    std::optional<DoorEnding> ended = RunUntilTheDoorEnds([this] { Shell(); });
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, 255);
    EXPECT_EQ(runs_, 1);
    EXPECT_EQ(c.emsKb ? EmsFreePages() : 0, c.emsKb / 16) << "EMS handed back";
    EXPECT_EQ(c.xmsKb ? XmsFreeKb() : 0, c.xmsKb) << "XMS handed back";
    EXPECT_TRUE(SwapFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwapInFailure,
    testing::Values(
        LostImage{"the swap file deleted from the shell", 0, 0, std::nullopt, nullptr,
                  [] {
                      for (const auto& entry : std::filesystem::directory_iterator("SWAP"))
                          std::filesystem::remove(entry.path());
                  }},
        LostImage{"an EMS page that cannot be mapped on the way back", 1024, 0, Driver::Ems,
                  [](const pc::Registers& call, pc::Registers& answer) {
                      if (ChildHasRun() && call.ah() == 0x44 && call.bx != 0xFFFF) FailEms(answer);
                  },
                  nullptr},
        LostImage{"an XMS move back that fails", 0, 1024, Driver::Xms,
                  [](const pc::Registers& call, pc::Registers& answer) {
                      if (call.ah() == 0x0B && MoveSource(call) != 0) FailXms(answer);
                  },
                  nullptr},
        LostImage{"a resident program inside the hole the door's environment left", 1024, 0, std::nullopt, nullptr,
                  [] {
                      uint16_t before = Allocate(1);
                      StayResident(Allocate(1));
                      Free(before);
                  }}));

}  // namespace
