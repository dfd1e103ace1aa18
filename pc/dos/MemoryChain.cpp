/*
 * Allocates, resizes and frees conventional memory through headers that lie in the emulated memory
 * itself; no copy is kept outside it, so whatever a program writes over a header is what the next
 * call sees. InstallMemoryChain must lay down the first headers before anything else here is used.
 * Searches go through Walk, which checks each header before visiting it, and the DOS functions are
 * thin wrappers that move registers in and out of AllocateBlock, FreeBlock and ResizeBlock.
 * Callers pass the segment of a block's first paragraph; its header is one below.
 */
#include "pc/dos/MemoryChain.h"

#include "pc/dos/Dos.h"
#include "pc/dos/Loader.h"
#include "pc/machine/Memory.h"

namespace pc::dos {
namespace {

constexpr uint16_t kDosBlockParagraphs = 0x000F;
constexpr size_t kMcbNameLength = 8;
// The list of lists: the first MCB's segment sits just before ES:BX, the first
// system file table's header at +04h.
constexpr uint16_t kFirstMcbWord = kListOfListsOffset - 2;
constexpr uint16_t kFirstFileTable = kListOfListsOffset + 0x04;
constexpr uint16_t kFileTableHeader = 0x0080;
constexpr uint16_t kFileTableEntries = 40;

uint8_t Signature(uint16_t mcb) { return PeekByte(FarPtr{mcb, kMcbSignature}); }
uint16_t Owner(uint16_t mcb) { return PeekWord(FarPtr{mcb, kMcbOwner}); }
uint16_t Size(uint16_t mcb) { return PeekWord(FarPtr{mcb, kMcbSize}); }
// The size leaves out the header, hence the extra 1: the DOS block at 0100h with 0Fh paragraphs
// leads to 0110h.
uint16_t Next(uint16_t mcb) { return uint16_t(mcb + Size(mcb) + 1); }

// Also clears the rest of the 16-byte header, the name included, so it suits new and free blocks
// but not one whose name must survive.
void WriteMcb(uint16_t mcb, uint8_t signature, uint16_t owner, uint16_t size) {
    PokeByte(FarPtr{mcb, kMcbSignature}, signature);
    PokeWord(FarPtr{mcb, kMcbOwner}, owner);
    PokeWord(FarPtr{mcb, kMcbSize}, size);
    FillBlock(FarPtr{mcb, 5}, 3 + kMcbNameLength, 0);
}

// Walks the chain, calling visit(mcb) for each block until it answers true.
// False when the chain is damaged: a bad signature, or a block running past the top.
template <typename Visit>
bool Walk(Visit visit) {
    uint16_t mcb = PeekWord(FarPtr{kListOfListsSegment, kFirstMcbWord});
    while (true) {
        uint8_t signature = Signature(mcb);
        if (signature != kMcbMiddle && signature != kMcbLast) return false;
        // The sum is taken in 32 bits so that a huge size cannot wrap round and pass. As each step
        // moves up by at least one paragraph, the walk ends even on a damaged chain.
        if (uint32_t(mcb) + Size(mcb) + 1 > kMemoryTopSegment) return false;
        if (visit(mcb)) return true;
        if (Signature(mcb) == kMcbLast) return true;  // the visit may have merged up to the end
        mcb = Next(mcb);
    }
}

// A free block swallows the free blocks after it, as DOS does while it searches.
void MergeFollowing(uint16_t mcb) {
    while (Signature(mcb) == kMcbMiddle) {
        uint16_t next = Next(mcb);
        // A neighbour with a bad signature is left alone, so that Walk still meets it and reports
        // the damage.
        if (Owner(next) != kFreeOwner || (Signature(next) != kMcbMiddle && Signature(next) != kMcbLast)) return;
        // The swallowed header becomes usable space: sizes 10h and 20h make 31h. Taking over the
        // neighbour's signature passes on the end mark, which also ends the loop.
        WriteMcb(mcb, Signature(next), kFreeOwner, uint16_t(Size(mcb) + Size(next) + 1));
    }
}

// Cuts a block to `paragraphs`, the rest becoming a free block after it.
void Split(uint16_t mcb, uint16_t paragraphs) {
    uint16_t size = Size(mcb);
    // An exact fit needs no cut. One spare paragraph is enough for one, leaving a free block of
    // size 0 that is only a header.
    if (size <= paragraphs) return;
    uint8_t signature = Signature(mcb);
    uint16_t rest = uint16_t(mcb + paragraphs + 1);
    // Cutting 100 paragraphs to 60 puts the new header 61 above the old one, with 39 free behind
    // it. It inherits the signature, so the end mark moves along if this was the last block.
    WriteMcb(rest, signature, kFreeOwner, uint16_t(size - paragraphs - 1));
    PokeByte(FarPtr{mcb, kMcbSignature}, kMcbMiddle);
    PokeWord(FarPtr{mcb, kMcbSize}, paragraphs);
    // When a block in use shrinks, the remainder may lie against another free block.
    MergeFollowing(rest);
}

// Damage is reported only when the chain breaks before the block is reached; a segment missing
// from a sound chain leaves it false.
bool InChain(uint16_t mcb, bool& damaged) {
    bool found = false;
    damaged = !Walk([&](uint16_t block) { return found = block == mcb; });
    return found;
}

void AllocateFunction(Registers& registers) {
    BlockResult result = AllocateBlock(registers.bx, CurrentPsp());
    if (result.error) {
        // On damage this is 0; when memory is short it tells the program what it may ask for
        // instead.
        registers.bx = result.largest;
        return Fail(registers, result.error);
    }
    registers.ax = result.segment;
    Succeed(registers);
}

void FreeFunction(Registers& registers) {
    if (uint16_t error = FreeBlock(registers.es)) return Fail(registers, error);
    Succeed(registers);
}

void ResizeFunction(Registers& registers) {
    BlockResult result = ResizeBlock(registers.es, registers.bx);
    if (result.error) {
        registers.bx = result.largest;
        return Fail(registers, result.error);
    }
    Succeed(registers);
}

void ListOfLists(Registers& registers) {
    registers.es = kListOfListsSegment;
    registers.bx = kListOfListsOffset;
}

}  // namespace

void InstallMemoryChain() {
    PokeWord(FarPtr{kListOfListsSegment, kFirstMcbWord}, kFirstMcbSegment);
    PokeDword(FarPtr{kListOfListsSegment, kFirstFileTable}, uint32_t(kListOfListsSegment) << 16 | kFileTableHeader);
    PokeDword(FarPtr{kListOfListsSegment, kFileTableHeader}, 0xFFFFFFFF);
    PokeWord(FarPtr{kListOfListsSegment, uint16_t(kFileTableHeader + 4)}, kFileTableEntries);
    WriteMcb(kFirstMcbSegment, kMcbMiddle, kDosOwner, kDosBlockParagraphs);
    SetBlockName(kFirstMcbSegment + 1, "SD");
    uint16_t free = kFirstMcbSegment + kDosBlockParagraphs + 1;
    // The last block must end exactly at A000h: a header at 0110h gives 9EEFh paragraphs.
    WriteMcb(free, kMcbLast, kFreeOwner, uint16_t(kMemoryTopSegment - free - 1));
    RegisterFunction(0x48, AllocateFunction);
    RegisterFunction(0x49, FreeFunction);
    RegisterFunction(0x4A, ResizeFunction);
    RegisterFunction(0x52, ListOfLists);
}

// First fit, as DOS allocates by default.
BlockResult AllocateBlock(uint16_t paragraphs, uint16_t owner) {
    BlockResult result;
    uint16_t chosen = 0;
    bool intact = Walk([&](uint16_t mcb) {
        if (Owner(mcb) != kFreeOwner) return false;
        MergeFollowing(mcb);
        if (Size(mcb) >= paragraphs) {
            chosen = mcb;
            return true;
        }
        // Counts only when nothing fits, since the search otherwise stops at the first block that
        // does. Asking for FFFFh always fails and so reports the largest.
        if (Size(mcb) > result.largest) result.largest = Size(mcb);
        return false;
    });
    if (!intact) return {kMemoryBlocksDestroyed, 0, 0};
    if (!chosen) {
        result.error = kInsufficientMemory;
        return result;
    }
    // The cut leaves the chosen block marked free; the owner is written just after.
    Split(chosen, paragraphs);
    PokeWord(FarPtr{chosen, kMcbOwner}, owner);
    result.segment = uint16_t(chosen + 1);
    return result;
}

uint16_t FreeBlock(uint16_t segment) {
    bool damaged = false;
    uint16_t mcb = uint16_t(segment - 1);
    if (!InChain(mcb, damaged)) return damaged ? kMemoryBlocksDestroyed : kInvalidBlock;
    // Only the owner changes here. Free neighbours are joined later, when an allocation, a resize
    // or LargestFreeBlock comes across them.
    PokeWord(FarPtr{mcb, kMcbOwner}, kFreeOwner);
    return 0;
}

BlockResult ResizeBlock(uint16_t segment, uint16_t paragraphs) {
    bool damaged = false;
    uint16_t mcb = uint16_t(segment - 1);
    if (!InChain(mcb, damaged)) return {uint16_t(damaged ? kMemoryBlocksDestroyed : kInvalidBlock), 0, 0};
    uint16_t available = Size(mcb);
    if (Signature(mcb) == kMcbMiddle && Owner(Next(mcb)) == kFreeOwner) {
        MergeFollowing(Next(mcb));
        // The neighbour's header counts as space too, because growing over it removes it.
        available = uint16_t(available + Size(Next(mcb)) + 1);
    }
    // The block keeps its size on failure, though the free blocks after it may have been joined.
    if (paragraphs > available) return {kInsufficientMemory, segment, available};
    if (paragraphs > Size(mcb)) {
        uint16_t next = Next(mcb);
        // The neighbour's signature is copied before the size changes and its header becomes part
        // of the block. Owner and name stay as they are, and Split then gives back what was not
        // asked for.
        PokeByte(FarPtr{mcb, kMcbSignature}, Signature(next));
        PokeWord(FarPtr{mcb, kMcbSize}, available);
    }
    Split(mcb, paragraphs);
    return {0, segment, 0};
}

void SetBlockOwner(uint16_t segment, uint16_t owner) { PokeWord(FarPtr{uint16_t(segment - 1), kMcbOwner}, owner); }

void SetBlockName(uint16_t segment, const std::string& name) {
    FarPtr field{uint16_t(segment - 1), kMcbName};
    FillBlock(field, kMcbNameLength, 0);
    // Shorter names are padded with zeros; one of eight characters has no terminator.
    for (size_t i = 0; i < name.size() && i < kMcbNameLength; ++i) PokeByte(field + uint16_t(i), uint8_t(name[i]));
}

uint16_t LargestFreeBlock() {
    uint16_t largest = 0;
    // The visit never answers true, so the walk covers the whole chain, joining free blocks on its
    // way.
    Walk([&](uint16_t mcb) {
        if (Owner(mcb) == kFreeOwner) {
            MergeFollowing(mcb);
            if (Size(mcb) > largest) largest = Size(mcb);
        }
        return false;
    });
    return largest;
}

}  // namespace pc::dos
