/*
 * Reads and rewrites the headers of the DOS memory chain directly in memory. NextOwnedBlock
 * follows the chain to find blocks by owner, and RecreateBlock carves a free block at a fixed
 * address, splitting and merging free blocks only. Each header takes one paragraph, which is the
 * extra 1 in the size sums.
 */
#include "shell/MemoryBlocks.h"

#include "pc/machine/Memory.h"
#include "shell/DosCall.h"

namespace shell {
namespace {

constexpr uint16_t kSignature = 0x00;
constexpr uint16_t kOwner = 0x01;
constexpr uint16_t kSize = 0x03;
constexpr uint8_t kMiddle = 'M';
constexpr uint16_t kFree = 0x0000;

void WriteHeader(uint16_t segment, uint8_t signature, uint16_t owner, uint16_t size) {
    pc::PokeByte({segment, kSignature}, signature);
    pc::PokeWord({segment, kOwner}, owner);
    pc::PokeWord({segment, kSize}, size);
}

// Cuts a free block so that one of `size` paragraphs starts at its header.
void SplitFree(const BlockHeader& block, uint16_t size) {
    if (block.size <= size) return;
    // Cutting 100 paragraphs to 40 puts a new header 41 paragraphs up with 59 left. The upper part
    // inherits the signature, so a "Z" stays at the chain's end.
    WriteHeader(uint16_t(block.segment + size + 1), block.signature, kFree, uint16_t(block.size - size - 1));
    WriteHeader(block.segment, kMiddle, kFree, size);
}

}  // namespace

BlockHeader ReadHeader(uint16_t segment) {
    return {segment, pc::PeekByte({segment, kSignature}), pc::PeekWord({segment, kOwner}),
            pc::PeekWord({segment, kSize})};
}

uint16_t FirstHeader(uint16_t fallback) {
    pc::Registers registers;
    registers.ax = 0x5200;
    registers = Dos(registers);
    uint16_t first = pc::PeekWord({registers.es, uint16_t(registers.bx - 2)});
    return ReadHeader(first).signature == kMiddle ? first : fallback;
}

uint16_t NextOwnedBlock(uint16_t from, uint16_t owner, uint16_t skip1, uint16_t skip2) {
    // A header that is neither "M" nor "Z" also ends the walk, so 0 can mean a broken chain too.
    for (BlockHeader block = ReadHeader(from); block.Valid(); block = ReadHeader(block.Next())) {
        if (block.owner == owner && block.segment != skip1 && block.segment != skip2) return block.segment;
        if (block.Last()) break;
    }
    return 0;
}

bool RecreateBlock(uint16_t walkFrom, uint16_t header, uint16_t size) {
    // The walk stops at the block that spans `header`, the first whose successor starts beyond it.
    BlockHeader block = ReadHeader(walkFrom);
    while (block.Valid() && block.Next() <= header && !block.Last()) block = ReadHeader(block.Next());
    if (!block.Valid() || block.owner != kFree || header < block.segment || header > block.segment + block.size)
        return false;
    if (header != block.segment) {
        // A free block starts exactly at the old address.
        uint16_t before = uint16_t(header - block.segment - 1);
        // For a block at 1000h of 20h paragraphs and a header at 1010h, before is 0Fh and the new
        // size 10h; both end at 1021h.
        WriteHeader(header, block.signature, kFree, uint16_t(block.size - before - 1));
        WriteHeader(block.segment, kMiddle, kFree, before);
        block = ReadHeader(header);
    }
    while (block.size < size) {
        if (block.Last()) return false;
        BlockHeader next = ReadHeader(block.Next());
        if (!next.Valid() || next.owner != kFree) return false;
        // Absorbing a neighbour also gains its header paragraph, and its signature moves down so
        // that the chain still ends properly. Merges already made stay when a later one fails.
        WriteHeader(block.segment, next.signature, kFree, uint16_t(block.size + next.size + 1));
        block = ReadHeader(block.segment);
    }
    SplitFree(block, size);
    return true;
}

}  // namespace shell
