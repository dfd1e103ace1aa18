#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pc/dos/Exec.h"
#include "pc/dos/HostProgram.h"
#include "pc/dos/Loader.h"
#include "pc/dos/MemoryChain.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"
#include "shell/EnvTable.h"
#include "shell/ExecProgram.h"
#include "shell/ShellFixture.h"

// The door as the swap engine finds it and must leave it: its memory chain and
// bytes, the media's free room, and a child that looks at the door swapped out.
namespace swaptest {

struct Block {
    uint16_t segment;
    uint8_t signature;
    uint16_t owner, size;
    auto operator<=>(const Block&) const = default;
};

inline std::vector<Block> Chain() {
    std::vector<Block> chain;
    for (uint16_t mcb = pc::dos::kFirstMcbSegment;;) {
        Block block{mcb, pc::PeekByte({mcb, 0}), pc::PeekWord({mcb, 1}), pc::PeekWord({mcb, 3})};
        chain.push_back(block);
        if (block.signature != 'M') return chain;
        mcb = uint16_t(mcb + block.size + 1);
    }
}

inline std::vector<uint8_t> Bytes(uint16_t segment, uint32_t paragraphs) {
    std::vector<uint8_t> bytes(paragraphs * 16);
    for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = pc::memory::RawByte((uint32_t(segment) << 4) + i);
    return bytes;
}

// The door as a swap must leave it: its blocks, their bytes, the first 100h bytes of the PSP.
struct DoorMemory {
    std::vector<Block> chain;
    std::vector<uint8_t> own, environment, psp;
};

// Where two snapshots part.
inline std::string Difference(const DoorMemory& a, const DoorMemory& b) {
    if (a.chain != b.chain) return "the chain";
    for (size_t i = 0; i < a.own.size(); ++i)
        if (a.own[i] != b.own[i]) return "own block at " + std::to_string(i);
    if (a.environment != b.environment) return "environment";
    if (a.psp != b.psp) return "psp";
    return "";
}

// What the exec itself writes in the door's data is left out: the run-time's
// transfer area and the shell's own texts, and the start of the heap, where
// the environment for the child is built.
inline DoorMemory Snapshot() {
    uint16_t psp = pc::dos::CurrentPsp();
    uint16_t environment = pc::PeekWord({psp, pc::dos::kPspEnvironment});
    DoorMemory memory{Chain(), Bytes(psp, pc::PeekWord({uint16_t(psp - 1), 3})),
                      Bytes(environment, pc::PeekWord({uint16_t(environment - 1), 3})), Bytes(psp, 0x10)};
    const pc::dos::ProgramImage& image = pc::dos::LoadedImage();
    auto clear = [&](uint16_t segment, uint32_t from, uint32_t to) {
        uint32_t base = uint32_t(segment - psp) * 16;
        std::fill(memory.own.begin() + base + from, memory.own.begin() + base + to, 0);
    };
    clear(image.data, 0x0000, 0x1100);
    clear(image.data, 0x3000, 0x3200);
    clear(image.heap, 0x0000, 0x1000);
    return memory;
}

inline uint16_t EmsFreePages() {
    pc::Registers registers;
    registers.ax = 0x4200;
    pc::Intr(0x67, registers);
    return registers.bx;
}

inline uint16_t XmsFreeKb() {
    pc::Registers entry;
    entry.ax = 0x4310;
    pc::Intr(0x2F, entry);
    pc::Registers registers;
    registers.ax = 0x0800;
    pc::CallFar({entry.es, entry.bx}, registers);
    return registers.dx;
}

// DOS memory for the current program (48h) and given back (49h).
inline uint16_t Allocate(uint16_t paragraphs) {
    pc::Registers registers;
    registers.ax = 0x4800;
    registers.bx = paragraphs;
    pc::Intr(0x21, registers);
    EXPECT_FALSE(registers.Carry()) << paragraphs << " paragraphs";
    return registers.ax;
}

inline void Free(uint16_t segment) {
    pc::Registers registers;
    registers.ax = 0x4900;
    registers.es = segment;
    pc::Intr(0x21, registers);
    EXPECT_FALSE(registers.Carry()) << segment;
}

class SwapTest : public ShellTest {
protected:
    SwapTest() {
        Directory("SWAP");
        shell::PutEnv("TMP=C:\\SWAP");
        // The child's copy of the environment outgrows the block the door's
        // own leaves free, whatever the host's environment holds: first fit
        // would put a copy of just the hole's size there, and tests that look
        // for the hole would pass or fail by the length of the host's variables.
        shell::PutEnv("HOLE=kept free while the child runs");
        // The door's data, stack and heap as a pattern the child's scribbling would destroy.
        uint16_t psp = pc::dos::CurrentPsp();
        uint16_t size = pc::PeekWord({uint16_t(psp - 1), 3});
        uint32_t data = uint32_t(pc::dos::LoadedImage().data - psp) * 16;
        for (uint32_t i = data; i < uint32_t(size) * 16; ++i)
            pc::memory::SetRawByte((uint32_t(psp) << 4) + i, uint8_t(i * 7 + i / 4099));
    }

    // The child: what the test wants to see while the door is swapped out.
    void Child(std::function<pc::dos::ChildOutcome(const pc::dos::HostProgram&)> child) {
        pc::dos::SetHostProgramRunner([this, child](const pc::dos::HostProgram& program) {
            ++runs_;
            return child(program);
        });
    }

    std::vector<std::string> SwapFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(machine_.Drive() / "SWAP"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    uint16_t Shell() {
        return shell::ExecProgram("", "", shell::kSwapAnywhere, shell::kAlwaysSwap, shell::PassEnvironment::Yes);
    }

    int runs_ = 0;
};

}  // namespace swaptest
