#pragma once
#include <vector>

#include "pc/machine/IdleWaiter.h"

// The host side's one event loop: every descriptor the stand-in PC is attached
// to (the sysop's terminal, each line) is a source here. The machine sleeps in
// it while the program idles and has it move what is ready at check points.
namespace host {

// The descriptors a source wants to be woken for, asked before every sleep.
class WaitList {
public:
    struct Wait {
        int descriptor;
        short events;  // poll(2) events
    };
    void Readable(int descriptor);
    void Writable(int descriptor);
    const std::vector<Wait>& Waits() const { return waits_; }
    void Clear() { waits_.clear(); }

private:
    std::vector<Wait> waits_;
};

class EventSource {
public:
    virtual ~EventSource() = default;
    virtual void AddWaits(WaitList& waits) = 0;
    // Moves whatever is ready now, without blocking.
    virtual void Service() = 0;
};

void AddEventSource(EventSource* source);
void RemoveEventSource(EventSource* source);

// The loop as the machine's idle waiter (attached at power-on).
pc::IdleWaiter& EventLoopWaiter();

}  // namespace host
