/*
 * Drives the expanded and extended memory drivers as a DOS program would: EMS through its
 * interrupt vector, XMS through the entry point that INT 2Fh hands out. The helpers load
 * registers, make the call and return the registers that come back, so tests read the EMS status
 * from AH, and XMS success from AX with the error in BL. Each test installs one driver on a new
 * TestMachine with a size in kilobytes, and with a size of zero the driver must not be detectable.
 */
#include <gtest/gtest.h>

#include "fixtures/TestMachine.h"
#include "pc/bios/SystemServices.h"
#include "pc/drivers/ems/Ems.h"
#include "pc/drivers/xms/Xms.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace {

pc::Registers Ems(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    pc::Registers registers;
    registers.ax = ax;
    registers.bx = bx;
    registers.dx = dx;
    pc::Intr(pc::ems::kEmsVector, registers);
    return registers;
}

// Programs detect EMS by the device name at offset 10 of the segment the vector points to, where a
// DOS device header keeps its eight characters; the vector's own offset plays no part.
std::string DeviceName() {
    pc::FarPtr vector = pc::GetIntVec(pc::ems::kEmsVector);
    std::string name;
    for (uint16_t i = 0; i < 8; ++i) name += char(pc::PeekByte({vector.segment, uint16_t(10 + i)}));
    return name;
}

TEST(Ems, PagesKeepTheirBytesAcrossMappingsThroughTheFrame) {
    TestMachine machine;
    // 256 KB make 16 pages of 16 KB, the total that function 42h reports below.
    pc::ems::InstallEms(256);
    EXPECT_EQ(DeviceName(), "EMMXXXX0");
    EXPECT_EQ(Ems(0x4000).ah(), 0);
    EXPECT_EQ(Ems(0x4600).al(), 0x40);
    EXPECT_EQ(Ems(0x4100).bx, pc::ems::kPageFrameSegment);
    pc::Registers allocated = Ems(0x4300, 3);
    ASSERT_EQ(allocated.ah(), 0);
    uint16_t handle = allocated.dx;
    EXPECT_EQ(Ems(0x4200).bx, 16 - 3);
    EXPECT_EQ(Ems(0x4200).dx, 16);
    // One address in physical page 0 serves all three logical pages, so only the mapping can keep
    // their bytes apart.
    pc::FarPtr frame{pc::ems::kPageFrameSegment, 0x0100};
    for (uint16_t page = 0; page < 3; ++page) {
        ASSERT_EQ(Ems(0x4400, page, handle).ah(), 0);
        pc::PokeByte(frame, uint8_t(0xA0 + page));
    }
    // Page 2 is still mapped from the loop above, so starting with page 1 makes the first read
    // depend on a real remapping.
    for (uint16_t page : {1, 0, 2}) {
        ASSERT_EQ(Ems(0x4400, page, handle).ah(), 0);
        EXPECT_EQ(pc::PeekByte(frame), 0xA0 + page) << "logical page " << page;
    }
    EXPECT_EQ(Ems(0x4400, 0xFFFF, handle).ah(), 0) << "unmapping";
    EXPECT_EQ(Ems(0x4500, 0, handle).ah(), 0);
    EXPECT_EQ(Ems(0x4200).bx, 16);
}

TEST(Ems, FaultsGiveTheirStatus) {
    TestMachine machine;
    pc::ems::InstallEms(64);
    // 64 KB give four pages and this takes two. Asking for 5 is then more than exist, asking for 3
    // more than are free, and logical page 2 lies just past the handle's pages 0 and 1.
    uint16_t handle = Ems(0x4300, 2).dx;
    struct Case {
        uint16_t ax, bx, dx;
        uint8_t status;
    } cases[] = {
        {0x4300, 0, 0, pc::ems::kZeroPages},          {0x4300, 5, 0, pc::ems::kMoreThanExist},
        {0x4300, 3, 0, pc::ems::kMoreThanFree},       {0x4400, 2, handle, pc::ems::kInvalidLogicalPage},
        {0x4404, 0, handle, pc::ems::kInvalidPhysicalPage}, {0x4400, 0, 77, pc::ems::kInvalidHandle},
        {0x4500, 0, 77, pc::ems::kInvalidHandle},     {0x5000, 0, 0, pc::ems::kUndefinedFunction},
    };
    for (const Case& c : cases) EXPECT_EQ(Ems(c.ax, c.bx, c.dx).ah(), c.status) << std::hex << c.ax << " " << c.bx;
}

TEST(Ems, NoneWithZeroKilobytes) {
    TestMachine machine;
    pc::ems::InstallEms(0);
    EXPECT_NE(DeviceName(), "EMMXXXX0");
}

// XMS functions are far calls, not interrupts: AX=4310h returns the entry point in ES:BX, and the
// function number goes to it in AH.
pc::Registers XmsCall(pc::Registers registers) {
    pc::Registers entry;
    entry.ax = 0x4310;
    pc::Intr(0x2F, entry);
    pc::CallFar({entry.es, entry.bx}, registers);
    return registers;
}

pc::Registers Xms(uint16_t ax, uint16_t dx = 0) {
    pc::Registers registers;
    registers.ax = ax;
    registers.dx = dx;
    return XmsCall(registers);
}

// Lays out the 16-byte move block at 9000:0000 and passes it in DS:SI, so moved data must stay
// clear of that address. Handle 0 stands for conventional memory, and its offset is then a far
// pointer with the segment in the high word: 0x20000000 is 2000:0000.
pc::Registers Move(uint32_t length, uint16_t source, uint32_t sourceOffset, uint16_t target, uint32_t targetOffset) {
    pc::FarPtr move{0x9000, 0};
    pc::PokeDword(move, length);
    pc::PokeWord(move + 4, source);
    pc::PokeDword(move + 6, sourceOffset);
    pc::PokeWord(move + 10, target);
    pc::PokeDword(move + 12, targetOffset);
    pc::Registers registers;
    registers.ax = 0x0B00;
    registers.ds = move.segment;
    registers.si = move.offset;
    return XmsCall(registers);
}

TEST(Xms, MovesBetweenConventionalMemoryAndABlock) {
    TestMachine machine;
    pc::xms::InstallXms(1024);
    pc::Registers present;
    present.ax = 0x4300;
    pc::Intr(0x2F, present);
    EXPECT_EQ(present.al(), 0x80);
    EXPECT_EQ(Xms(0x0000).ax, 0x0300);
    pc::Registers allocated = Xms(0x0900, 200);
    ASSERT_EQ(allocated.ax, 1);
    uint16_t handle = allocated.dx;
    EXPECT_EQ(Xms(0x0800).dx, 1024 - 200);
    // 70000 bytes from 2000:0000, past one segment, there and back to 6000:0000.
    for (uint32_t i = 0; i < 70000; i += 997) pc::memory::SetRawByte(0x20000 + i, uint8_t(i / 997 + 1));
    EXPECT_EQ(Move(70000, 0, 0x20000000, handle, 4096).ax, 1);
    EXPECT_EQ(Move(70000, handle, 4096, 0, 0x60000000).ax, 1);
    // Steps of 997 sample 71 bytes with the distinct values 1 to 71; those from offset 65802 on
    // lie past the first 64 KB.
    for (uint32_t i = 0; i < 70000; i += 997) ASSERT_EQ(pc::memory::RawByte(0x60000 + i), uint8_t(i / 997 + 1)) << i;
    // The calls run while the array is filled, with the 200 KB block still allocated, so this has
    // to come before the release. Each breaks one rule: 3 is an odd length, and 16 bytes starting
    // 8 before the block's end run past it.
    struct Case {
        pc::Registers answer;
        uint8_t error;
    } cases[] = {
        {Move(3, 0, 0, handle, 0), pc::xms::kBadLength},
        {Move(2, 9, 0, 0, 0), pc::xms::kBadSourceHandle},
        {Move(2, 0, 0, 9, 0), pc::xms::kBadDestinationHandle},
        {Move(16, handle, 200 * 1024 - 8, 0, 0), pc::xms::kBadSourceOffset},
        {Move(16, 0, 0, handle, 200 * 1024), pc::xms::kBadDestinationOffset},
        {Xms(0x0900, 2000), pc::xms::kOutOfMemory},
        {Xms(0x0A00, 9), pc::xms::kInvalidHandle},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.answer.ax, 0);
        EXPECT_EQ(c.answer.bl(), c.error);
    }
    EXPECT_EQ(Xms(0x0A00, handle).ax, 1);
    EXPECT_EQ(Xms(0x0800).dx, 1024);
}

TEST(Xms, NoneWithZeroKilobytes) {
    TestMachine machine;
    pc::xms::InstallXms(0);
    pc::Registers present;
    present.ax = 0x4300;
    pc::Intr(0x2F, present);
    EXPECT_NE(present.al(), 0x80);
}

}  // namespace
