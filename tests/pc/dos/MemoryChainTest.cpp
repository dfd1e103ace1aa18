/*
 * Checks the DOS memory allocator through its interrupt calls and by walking its block headers in
 * emulated memory. A block is a one-paragraph header followed by its data, and the allocator hands
 * out the data segment, so the header is found at that segment minus 1. Amounts are compared
 * relative to the largest free block measured at the start, which keeps the tests independent of
 * how much the fixture's program takes.
 */
#include <gtest/gtest.h>

#include "fixtures/DosCalls.h"
#include "fixtures/TestMachine.h"
#include "pc/dos/Dos.h"
#include "pc/dos/Loader.h"
#include "pc/dos/MemoryChain.h"

namespace {

using namespace dostest;
using namespace pc::dos;

Result Allocate(uint16_t paragraphs) {
    pc::Registers registers;
    registers.ax = 0x4800;
    registers.bx = paragraphs;
    return Call(registers);
}

Result Free(uint16_t segment) {
    pc::Registers registers;
    registers.ax = 0x4900;
    registers.es = segment;
    return Call(registers);
}

Result Resize(uint16_t segment, uint16_t paragraphs) {
    pc::Registers registers;
    registers.ax = 0x4A00;
    registers.es = segment;
    registers.bx = paragraphs;
    return Call(registers);
}

// The first three values are copied from the header at offsets 0, 1 and 3, while mcb is the
// segment where that header lies.
struct Block {
    uint8_t signature;
    uint16_t owner, size;
    uint16_t mcb;
};

std::vector<Block> Chain() {
    pc::Registers registers;
    registers.ax = 0x5200;
    Result lists = Call(registers);
    // The word just before the returned address holds the segment of the first header.
    uint16_t mcb = pc::PeekWord({lists.registers.es, uint16_t(lists.registers.bx - 2)});
    std::vector<Block> blocks;
    // The walk ends at a signature other than 'M', whether the regular 'Z' or damage. The cap of
    // 100 stops a chain that loops back on itself.
    while (blocks.size() < 100) {
        Block block{pc::PeekByte({mcb, 0}), pc::PeekWord({mcb, 1}), pc::PeekWord({mcb, 3}), mcb};
        blocks.push_back(block);
        if (block.signature != 'M') break;
        mcb = uint16_t(mcb + block.size + 1);
    }
    return blocks;
}

TEST(MemoryChain, ChainRunsFromTheDosAreaToA000) {
    TestMachine machine;
    std::vector<Block> blocks = Chain();
    ASSERT_GE(blocks.size(), 4u);
    EXPECT_EQ(blocks.front().owner, kDosOwner);
    EXPECT_EQ(blocks.back().signature, 'Z');
    EXPECT_EQ(blocks.back().mcb + blocks.back().size + 1, 0xA000);
    EXPECT_EQ(blocks.back().owner, 0);
}

TEST(MemoryChain, AllocateResizeAndFreeWithTheirErrors) {
    TestMachine machine;
    // The request is too big to be met, and the failing call reports the largest free block in BX.
    // The later 0xFFFF requests measure free space in the same way.
    uint16_t largest = Allocate(0xFFFF).registers.bx;
    Result tooMuch = Allocate(0xFFFF);
    EXPECT_TRUE(tooMuch.carry);
    EXPECT_EQ(tooMuch.ax, kInsufficientMemory);
    EXPECT_EQ(tooMuch.registers.bx, largest);

    Result a = Allocate(0x100);
    Result b = Allocate(0x200);
    ASSERT_FALSE(a.carry);
    ASSERT_FALSE(b.carry);
    EXPECT_EQ(b.ax, a.ax + 0x101);
    EXPECT_EQ(pc::PeekWord({uint16_t(a.ax - 1), 1}), CurrentPsp());
    // Each block costs its size plus a header: 0x101 and 0x201 make 0x302.
    EXPECT_EQ(Allocate(0xFFFF).registers.bx, largest - 0x302);

    EXPECT_FALSE(Free(a.ax).carry);
    // A segment inside a block is refused, because it does not follow a header.
    EXPECT_EQ(Free(uint16_t(a.ax + 5)).ax, kInvalidBlock);
    Result reused = Allocate(0x80);  // first fit lands in the freed hole
    EXPECT_EQ(reused.ax, a.ax);

    Result grown = Resize(reused.ax, 0x100);
    EXPECT_FALSE(grown.carry);
    // At 0x100 the block fills the old hole right up to its neighbour, so one more paragraph
    // cannot fit. BX then gives the largest size possible.
    Result blocked = Resize(reused.ax, 0x101);
    EXPECT_EQ(blocked.ax, kInsufficientMemory);
    EXPECT_EQ(blocked.registers.bx, 0x100);
    EXPECT_FALSE(Resize(b.ax, 0x10).carry);
    // What remains taken is 0x100 and the shrunken 0x10, with a header each.
    EXPECT_EQ(Allocate(0xFFFF).registers.bx, largest - 0x101 - 0x11);
    EXPECT_FALSE(Free(b.ax).carry);
    EXPECT_FALSE(Free(reused.ax).carry);
    // Getting the first figure back shows that neighbouring free blocks were joined again.
    EXPECT_EQ(Allocate(0xFFFF).registers.bx, largest);
}

TEST(MemoryChain, DamagedChainReportsBlocksDestroyed) {
    TestMachine machine;
    Result a = Allocate(0x10);
    pc::PokeByte({uint16_t(a.ax - 1), 0}, 'X');
    Result after = Allocate(0x10);
    EXPECT_TRUE(after.carry);
    EXPECT_EQ(after.ax, kMemoryBlocksDestroyed);
    // This segment lies above the damaged header, so the walk meets the damage before it could
    // reach it and reports that instead of an invalid block.
    EXPECT_EQ(Free(uint16_t(a.ax + 0x20)).ax, kMemoryBlocksDestroyed);
}

}  // namespace
