#pragma once
#include "pc/machine/Machine.h"

namespace comm {

// CLI for a scope; the interrupt flag goes back to what it was, so a caller that
// already runs with interrupts off (the handler) keeps them off.
class InterruptsOff {
public:
    InterruptsOff() : wereEnabled_(pc::InterruptsEnabled()) { pc::DisableInterrupts(); }
    ~InterruptsOff() {
        if (wereEnabled_) pc::EnableInterrupts();
    }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;

private:
    bool wereEnabled_;
};

}  // namespace comm
