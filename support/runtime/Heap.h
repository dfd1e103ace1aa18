#pragma once
#include <cstddef>
#include <source_location>

#include "pc/machine/FarPtr.h"

// The run-time heap: PC memory in the program's own block, handed out in whole
// paragraphs (every block starts at offset 0 of its segment). When a request
// cannot be met, the heap-error hook decides between run-time error 203 and
// returning none; without a hook it is the run-time error.
namespace support::runtime {

inline constexpr size_t kLargestAllocation = 65520;

enum class HeapErrorAnswer { RunTimeError, ReturnNone };
using HeapErrorHook = HeapErrorAnswer (*)(size_t bytes);
void SetHeapErrorHook(HeapErrorHook hook);
HeapErrorHook GetHeapErrorHook();

// A null pointer when the hook answered ReturnNone; zero bytes give null too.
pc::FarPtr HeapAllocate(size_t bytes, std::source_location where = std::source_location::current());
// Accepts null and sets the pointer to null; a pointer the heap never gave out
// is run-time error 204.
void HeapFree(pc::FarPtr& block, std::source_location where = std::source_location::current());
size_t HeapLargestFree();
size_t HeapFreeTotal();

// Takes the heap area from the loaded program's image.
void ResetHeap();

}  // namespace support::runtime
