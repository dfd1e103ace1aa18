#include "comm/Utilities.h"

#include "support/runtime/Heap.h"

namespace comm {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// A request the heap cannot meet comes back as none for TryAlloc to report; a
// request for nothing gets nothing from the heap in any case.
support::runtime::HeapErrorAnswer AnswerNone(size_t) { return support::runtime::HeapErrorAnswer::ReturnNone; }

}  // namespace

std::string HexWord(uint16_t value) {
    std::string text(4, '0');
    for (int digit = 3; digit >= 0; --digit, value = uint16_t(value >> 4)) text[size_t(digit)] = kHexDigits[value & 0xF];
    return text;
}

bool InRange(uint16_t value, uint16_t low, uint16_t high) { return low <= value && value <= high; }

void InstallHeapHook() { support::runtime::SetHeapErrorHook(AnswerNone); }

bool TryAlloc(pc::FarPtr& block, uint16_t size) {
    block = support::runtime::HeapAllocate(size);
    return !block.IsNull();
}

void FreeIfSet(pc::FarPtr& block, uint16_t) { support::runtime::HeapFree(block); }

}  // namespace comm
