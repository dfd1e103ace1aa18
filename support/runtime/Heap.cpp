/*
 * Hands out PC memory by first fit, starting from the lowest free segment. Two maps keyed by
 * segment hold all the bookkeeping, and nothing is written into the blocks themselves. Allocation
 * moves a range from the free map to the allocated one, and freeing moves it back and joins it to
 * its neighbours. ResetHeap has to run first, because the free map starts empty.
 */
#include "support/runtime/Heap.h"

#include <map>

#include "pc/dos/Loader.h"
#include "support/runtime/Termination.h"

namespace support::runtime {
namespace {

constexpr size_t kParagraph = 16;
constexpr uint8_t kHeapOverflow = 203;
constexpr uint8_t kInvalidPointer = 204;

struct HeapState {
    std::map<uint16_t, uint16_t> free;       // segment -> paragraphs, adjacent ranges merged
    std::map<uint16_t, uint16_t> allocated;  // segment -> paragraphs
    HeapErrorHook hook = nullptr;
} heap;

// Joins the range above first, so that the range below then takes in the enlarged one. With 100h
// and 120h free at 10h paragraphs each, freeing 110h of the same size leaves one range at 100h of
// 30h. The iterator may be erased here, so the caller must not use it afterwards.
void MergeAround(std::map<uint16_t, uint16_t>::iterator at) {
    auto next = std::next(at);
    if (next != heap.free.end() && at->first + at->second == next->first) {
        at->second = uint16_t(at->second + next->second);
        heap.free.erase(next);
    }
    if (at == heap.free.begin()) return;
    auto previous = std::prev(at);
    if (previous->first + previous->second == at->first) {
        previous->second = uint16_t(previous->second + at->second);
        heap.free.erase(at);
    }
}

}  // namespace

void SetHeapErrorHook(HeapErrorHook hook) { heap.hook = hook; }
HeapErrorHook GetHeapErrorHook() { return heap.hook; }

pc::FarPtr HeapAllocate(size_t bytes, std::source_location where) {
    if (bytes == 0) return {};
    // Rounds up: 1 byte takes one paragraph, 17 take two. The cast can cut a huge request short,
    // so the count is used only once the size test below has passed.
    uint16_t paragraphs = uint16_t((bytes + kParagraph - 1) / kParagraph);
    if (bytes <= kLargestAllocation) {
        for (auto it = heap.free.begin(); it != heap.free.end(); ++it) {
            if (it->second < paragraphs) continue;
            uint16_t segment = it->first;
            uint16_t rest = uint16_t(it->second - paragraphs);
            heap.free.erase(it);
            // The unused upper part stays free. It needs no merging, since the range it came from
            // was already apart from its neighbours.
            if (rest) heap.free[uint16_t(segment + paragraphs)] = rest;
            heap.allocated[segment] = paragraphs;
            return {segment, 0};
        }
    }
    // Reached when the request is too large or no range fits. The hook is asked once and the
    // search is not repeated.
    if (heap.hook && heap.hook(bytes) == HeapErrorAnswer::ReturnNone) return {};
    RunError(kHeapOverflow, where);
}

void HeapFree(pc::FarPtr& block, std::source_location where) {
    if (block.IsNull()) return;
    auto found = heap.allocated.find(block.segment);
    // Only the exact start of a block now handed out is accepted; a pointer into its middle is
    // error 204.
    if (block.offset != 0 || found == heap.allocated.end()) RunError(kInvalidPointer, where);
    auto [at, inserted] = heap.free.emplace(found->first, found->second);
    (void)inserted;
    heap.allocated.erase(found);
    MergeAround(at);
    // Nulling the caller's pointer makes a second free through the same variable do nothing.
    block = {};
}

size_t HeapLargestFree() {
    size_t largest = 0;
    for (auto [segment, paragraphs] : heap.free) largest = std::max(largest, size_t(paragraphs) * kParagraph);
    // Capped so that a request for the returned size can be met.
    return std::min(largest, kLargestAllocation);
}

size_t HeapFreeTotal() {
    size_t total = 0;
    for (auto [segment, paragraphs] : heap.free) total += size_t(paragraphs) * kParagraph;
    return total;
}

void ResetHeap() {
    // This also drops the heap-error hook, so a hook must be set after the reset.
    heap = HeapState{};
    const pc::dos::ProgramImage& image = pc::dos::LoadedImage();
    if (image.heapParagraphs) heap.free[image.heap] = image.heapParagraphs;
}

}  // namespace support::runtime
