/*
 * Keeps the list of event sources and lends it to the machine as its idle waiter. Sleeping asks
 * each source for its descriptors and polls them; what poll found is not passed on, so the next
 * TakeHostEvents services the sources whether ready or not. Sources are held by bare pointer and
 * must be removed before they are destroyed.
 */
#include "host/events/EventLoop.h"

#include <poll.h>

#include <algorithm>
#include <ctime>

namespace host {
namespace {

constexpr long kNsPerUs = 1000;
constexpr uint64_t kUsPerSecond = 1'000'000;

struct LoopState {
    std::vector<EventSource*> sources;
    std::vector<EventSource*> servicing;  // sources copied for one pass: a source may remove itself
    WaitList waits;
    std::vector<pollfd> descriptors;
};

// Allocated on first use and not deleted, so sources can still be added or removed while other
// statics are built or torn down.
LoopState& Loop() {
    static LoopState* loop = new LoopState;
    return *loop;
}

class LoopWaiter final : public pc::IdleWaiter {
public:
    void TakeHostEvents() override {
        LoopState& loop = Loop();
        // Iterates over a copy, and looks each source up in the live list before the call: one
        // removed earlier in the pass may already be destroyed.
        loop.servicing.assign(loop.sources.begin(), loop.sources.end());
        for (EventSource* source : loop.servicing)
            if (std::find(loop.sources.begin(), loop.sources.end(), source) != loop.sources.end()) source->Service();
    }

    void SleepUntilEvent(uint64_t hostUs) override {
        LoopState& loop = Loop();
        loop.waits.Clear();
        for (EventSource* source : loop.sources) source->AddWaits(loop.waits);
        loop.descriptors.clear();
        for (const WaitList::Wait& wait : loop.waits.Waits())
            loop.descriptors.push_back(pollfd{wait.descriptor, wait.events, 0});
        // For example, 1,500,000 us becomes 1 s and 500,000,000 ns; 0 makes the poll return at
        // once.
        timespec timeout{time_t(hostUs / kUsPerSecond), long(hostUs % kUsPerSecond) * kNsPerUs};
        // A signal (a terminal resize) ends the sleep early, which is harmless.
        ::ppoll(loop.descriptors.data(), loop.descriptors.size(), &timeout, nullptr);
    }
} waiter;

}  // namespace

void WaitList::Readable(int descriptor) {
    // A source may pass -1 for a descriptor it does not have; it adds no wait.
    if (descriptor >= 0) waits_.push_back({descriptor, POLLIN});
}

void WaitList::Writable(int descriptor) {
    if (descriptor >= 0) waits_.push_back({descriptor, POLLOUT});
}

void AddEventSource(EventSource* source) { Loop().sources.push_back(source); }
void RemoveEventSource(EventSource* source) { std::erase(Loop().sources, source); }

pc::IdleWaiter& EventLoopWaiter() { return waiter; }

}  // namespace host
