/*
 * Looks at emulated memory right after a program has been loaded: its environment block, its
 * program segment prefix and the space left around it. The fixture does the loading when it is
 * constructed, so host variables and arguments must be in place before that. The checks follow the
 * links a DOS program would use, from the prefix to the environment and from either block to the
 * header one paragraph below it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "fixtures/DosCalls.h"
#include "fixtures/TestMachine.h"
#include "pc/dos/Dos.h"
#include "pc/dos/Loader.h"
#include "pc/dos/MemoryChain.h"

namespace {

using namespace pc::dos;

// Bytes are counted rather than read up to a zero, so tables and names containing zeros compare in
// full.
std::string Bytes(pc::FarPtr at, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text.push_back(char(pc::PeekByte(at + uint16_t(i))));
    return text;
}

TEST(Loader, EnvironmentBlockHoldsTheHostEnvironmentThenCountAndProgramPath) {
    setenv("VARNOLL_LOADER_TEST", "value 1", 1);
    TestMachine machine;
    uint16_t environment = pc::PeekWord({CurrentPsp(), kPspEnvironment});
    EXPECT_EQ(environment, LoadedImage().environment);
    std::vector<std::string> strings;
    uint16_t offset = 0;
    // Strings follow one another, each ended by a zero, and an empty one closes the list. The
    // offset stops on that closing zero, so the count word is 1 byte further on and the program
    // path 3.
    while (pc::PeekByte({environment, offset}) != 0) {
        std::string entry = ReadAsciiz({environment, offset}, 0x8000);
        strings.push_back(entry);
        offset = uint16_t(offset + entry.size() + 1);
    }
    EXPECT_NE(std::find(strings.begin(), strings.end(), "VARNOLL_LOADER_TEST=value 1"), strings.end());
    EXPECT_EQ(pc::PeekWord({environment, uint16_t(offset + 1)}), 1);
    EXPECT_EQ(ReadAsciiz({environment, uint16_t(offset + 3)}), "C:\\TEST.EXE");
    EXPECT_EQ(pc::PeekWord({uint16_t(environment - 1), kMcbOwner}), CurrentPsp());
    unsetenv("VARNOLL_LOADER_TEST");
}

TEST(Loader, PspCarriesTheCommandTailHandlesAndItsOwnBlock) {
    TestMachine machine({.arguments = {"-N1", "/L"}});
    uint16_t psp = CurrentPsp();
    EXPECT_EQ(pc::PeekWord({psp, 0}), 0x20CD);
    // " -N1 /L" is 7 characters including the leading space; the carriage return is stored but not
    // counted.
    EXPECT_EQ(pc::PeekByte({psp, kPspTailLength}), 7);
    EXPECT_EQ(Bytes({psp, kPspTail}, 8), std::string(" -N1 /L\r"));
    // The prefix gives its handle table's size here and a far pointer to the table next, which
    // leads back to offset 0x18 in the prefix itself.
    EXPECT_EQ(pc::PeekWord({psp, 0x32}), 20);
    EXPECT_EQ(pc::PeekDword({psp, 0x34}), uint32_t(psp) << 16 | 0x18);
    // CON, CON, the host's standard error (the test machine has no console), AUX, PRN.
    EXPECT_EQ(Bytes({psp, 0x18}, 6), std::string("\x01\x01\x03\x00\x02\xFF", 6));
    // The bytes are INT 21h followed by a far return, so a program can reach DOS with a far call
    // to this place.
    EXPECT_EQ(Bytes({psp, kPspDosCall}, 3), "\xCD\x21\xCB");
    uint16_t mcb = uint16_t(psp - 1);
    EXPECT_EQ(pc::PeekWord({mcb, kMcbOwner}), psp);
    EXPECT_EQ(Bytes({mcb, kMcbName}, 5), std::string("TEST\0", 5));
    // The block starts at the prefix, so adding its size in paragraphs gives the first segment
    // beyond it. The heap must end at the same place.
    EXPECT_EQ(pc::PeekWord({psp, kPspTopOfMemory}), psp + pc::PeekWord({mcb, kMcbSize}));
    const ProgramImage& image = LoadedImage();
    EXPECT_GT(image.heap, image.stack);
    EXPECT_EQ(image.heap + image.heapParagraphs, pc::PeekWord({psp, kPspTopOfMemory}));
    pc::Registers get;
    get.ax = 0x6200;
    EXPECT_EQ(dostest::Call(get).registers.bx, psp);
    get.ax = 0x2F00;  // the default DTA is the command tail's place
    dostest::Result dta = dostest::Call(get);
    EXPECT_EQ(dta.registers.es, psp);
    EXPECT_EQ(dta.registers.bx, 0x80);
}

TEST(Loader, SmallResidentProgramLeavesMoreThan600KilobytesFree) {
    TestMachine machine;
    EXPECT_GT(LargestFreeBlock(), 0x4000);  // room for 48h beside the program
    pc::Registers shrink;
    shrink.ax = 0x4A00;
    shrink.es = CurrentPsp();
    // Sizes are in paragraphs of 16 bytes, rounded up: 1408 bytes make 88. The 600 KB expected
    // below are 0x9600 paragraphs.
    shrink.bx = (1408 + 15) / 16;
    ASSERT_FALSE(dostest::Call(shrink).carry);
    EXPECT_GE(uint32_t(LargestFreeBlock()) * 16, 600u * 1024);
}

}  // namespace
