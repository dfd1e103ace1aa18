#pragma once
#include <cstdint>
#include <string>

// Conventional memory as DOS keeps it: a chain of memory control blocks, each a
// paragraph before its block ("M", or "Z" for the last; owner PSP at 01h, 0 free,
// 8 DOS; size in paragraphs at 03h; a name at 08h), from the DOS area up to
// A000h. Functions 48h, 49h, 4Ah and 52h (list of lists).
namespace pc::dos {

inline constexpr uint16_t kFirstMcbSegment = 0x0100;
inline constexpr uint16_t kMemoryTopSegment = 0xA000;
inline constexpr uint16_t kListOfListsSegment = 0x0070;
inline constexpr uint16_t kListOfListsOffset = 0x0026;
inline constexpr uint16_t kDosOwner = 0x0008;
inline constexpr uint16_t kFreeOwner = 0x0000;

// Memory control block fields.
inline constexpr uint16_t kMcbSignature = 0x00;
inline constexpr uint16_t kMcbOwner = 0x01;
inline constexpr uint16_t kMcbSize = 0x03;
inline constexpr uint16_t kMcbName = 0x08;
inline constexpr uint8_t kMcbMiddle = 'M';
inline constexpr uint8_t kMcbLast = 'Z';

struct BlockResult {
    uint16_t error = 0;    // 0, 7, 8 or 9
    uint16_t segment = 0;  // the block (after its header)
    uint16_t largest = 0;  // on error 8: the largest block that could be had
};

// A chain of one DOS block and one free block up to A000h.
void InstallMemoryChain();
BlockResult AllocateBlock(uint16_t paragraphs, uint16_t owner);
uint16_t FreeBlock(uint16_t segment);
BlockResult ResizeBlock(uint16_t segment, uint16_t paragraphs);
void SetBlockOwner(uint16_t segment, uint16_t owner);
void SetBlockName(uint16_t segment, const std::string& name);
// The largest free block, in paragraphs (what 48h with BX=FFFFh reports).
uint16_t LargestFreeBlock();

}  // namespace pc::dos
