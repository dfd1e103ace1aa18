#pragma once
#include <cstdint>

// The DOS memory-block chain as the swap engine walks it: headers of 16
// bytes ("M", or "Z" for the last; owner; size in paragraphs) before each
// block.
namespace shell {

struct BlockHeader {
    uint16_t segment = 0;
    uint8_t signature = 0;
    uint16_t owner = 0;
    uint16_t size = 0;
    bool Valid() const { return signature == 'M' || signature == 'Z'; }
    bool Last() const { return signature == 'Z'; }
    uint16_t Next() const { return uint16_t(segment + size + 1); }
};

BlockHeader ReadHeader(uint16_t segment);
// The chain's first header: the word before the list of lists (52h) when an
// "M" is there, else the fallback.
uint16_t FirstHeader(uint16_t fallback);
// The next block after `from` (itself included) owned by owner that is neither
// skip1 nor skip2; 0 when the chain ends first.
uint16_t NextOwnedBlock(uint16_t from, uint16_t owner, uint16_t skip1, uint16_t skip2);
// Re-creates a block of `size` paragraphs whose header was at `header`,
// walking from `walkFrom`: a free block is split to start there and grown by
// merging the free blocks after it. False when a block in use is in the way.
bool RecreateBlock(uint16_t walkFrom, uint16_t header, uint16_t size);

}  // namespace shell
