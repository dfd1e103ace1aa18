#include "pc/machine/StopRequest.h"

#include <atomic>

namespace pc {
namespace {

// Set from a signal handler: it must be lock-free to be safe there.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void RequestStop() { stopRequested.store(true, std::memory_order_relaxed); }
bool StopRequested() { return stopRequested.load(std::memory_order_relaxed); }
void ClearStopRequest() { stopRequested.store(false, std::memory_order_relaxed); }

}  // namespace pc
