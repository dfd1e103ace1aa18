/*
 * Checks the heap that hands out paragraphs of 16 bytes from the loaded program's own memory
 * block. ResetRunTime in the fixture starts each test with a clean run-time state. Failures that
 * end the program run in a child process, whose exit status and output are then compared.
 */
#include <gtest/gtest.h>

#include "fixtures/ChildProgram.h"
#include "fixtures/TestMachine.h"
#include "pc/dos/Loader.h"
#include "support/runtime/Heap.h"
#include "support/runtime/Program.h"

namespace {

using namespace support::runtime;

class HeapAllocations : public testing::Test {
protected:
    HeapAllocations() { ResetRunTime(); }
    TestMachine machine;
};

TEST_F(HeapAllocations, BlocksComeFromTheProgramsOwnBlockAndFreeingMergesThem) {
    const pc::dos::ProgramImage& image = pc::dos::LoadedImage();
    size_t total = HeapFreeTotal();
    EXPECT_EQ(total, size_t(image.heapParagraphs) * 16);
    pc::FarPtr a = HeapAllocate(5000);
    pc::FarPtr b = HeapAllocate(17);
    EXPECT_EQ(a.segment, image.heap);
    EXPECT_EQ(a.offset, 0);
    EXPECT_EQ(b.segment, image.heap + 313);  // 5000 bytes take 313 paragraphs
    // 17 bytes round up to two paragraphs, so 315 are gone in total.
    EXPECT_EQ(HeapFreeTotal(), total - 313 * 16 - 2 * 16);
    // This block walls a and b off from the free space behind them. Once merged, their hole is 315
    // paragraphs, 5040 bytes, and the request for 5032 below fills it exactly.
    pc::FarPtr c = HeapAllocate(100);
    HeapFree(b);
    EXPECT_TRUE(b.IsNull());
    HeapFree(b);  // null is accepted
    HeapFree(a);
    EXPECT_EQ(HeapAllocate(5000 + 32).segment, image.heap);  // a and b merged into one hole
    HeapFree(c);
    EXPECT_EQ(HeapAllocate(0).segment, 0);
}

HeapErrorAnswer ReturnNone(size_t) { return HeapErrorAnswer::ReturnNone; }

TEST_F(HeapAllocations, HookDecidesBetweenNoneAndRunTimeError) {
    SetHeapErrorHook(ReturnNone);
    EXPECT_EQ(GetHeapErrorHook(), ReturnNone);
    EXPECT_TRUE(HeapAllocate(kLargestAllocation + 1).IsNull());
    // The hook turns exhaustion into a null pointer, which ends the loop; the blocks are
    // deliberately kept.
    while (!HeapAllocate(kLargestAllocation).IsNull()) {
    }
    EXPECT_LT(HeapLargestFree(), kLargestAllocation);
    EXPECT_TRUE(HeapAllocate(kLargestAllocation).IsNull());
}

TEST(HeapErrors, WithoutAHookExhaustionIsRunTimeError203AndABadPointer204) {
    TestMachine machine;
    ChildOutcome exhausted = RunInChild(machine, {}, [] {
        // The run-time error is the sole way out of this loop.
        for (;;) HeapAllocate(kLargestAllocation);
    });
    EXPECT_EQ(exhausted.status, 203);
    EXPECT_EQ(exhausted.output.rfind("Runtime error 203 at ", 0), 0u);
    ChildOutcome badPointer = RunInChild(machine, {}, [] {
        pc::FarPtr stray{0x1234, 0};
        HeapFree(stray);
    });
    EXPECT_EQ(badPointer.status, 204);
}

}  // namespace
