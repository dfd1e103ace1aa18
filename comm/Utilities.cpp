#include "comm/Utilities.h"

#include <map>

#include "pc/dos/Loader.h"

namespace comm {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// PROVISIONAL until the run-time heap is in: first-fit blocks, in paragraphs,
// of the heap area the loader set aside in the program's own block.
std::map<uint16_t, uint16_t> usedBlocks;  // segment -> paragraphs

uint16_t Paragraphs(uint16_t size) { return uint16_t((uint32_t{size} + 15) / 16); }

}  // namespace

std::string HexWord(uint16_t value) {
    std::string text(4, '0');
    for (int digit = 3; digit >= 0; --digit, value = uint16_t(value >> 4)) text[size_t(digit)] = kHexDigits[value & 0xF];
    return text;
}

bool InRange(uint16_t value, uint16_t low, uint16_t high) { return low <= value && value <= high; }

void InstallHeapHook() { usedBlocks.clear(); }

bool TryAlloc(pc::FarPtr& block, uint16_t size) {
    block = {};
    uint16_t wanted = Paragraphs(size);
    const pc::dos::ProgramImage& image = pc::dos::LoadedImage();
    uint32_t candidate = image.heap;
    for (auto [segment, paragraphs] : usedBlocks) {
        if (segment - candidate >= wanted) break;
        candidate = uint32_t{segment} + paragraphs;
    }
    if (image.heap == 0 || candidate + wanted > uint32_t{image.heap} + image.heapParagraphs) return false;
    usedBlocks[uint16_t(candidate)] = wanted;
    block = {uint16_t(candidate), 0};
    return true;
}

void FreeIfSet(pc::FarPtr& block, uint16_t) {
    if (block.IsNull()) return;
    usedBlocks.erase(block.segment);
    block = {};
}

}  // namespace comm
