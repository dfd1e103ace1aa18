#include "host/terminal/BellGate.h"

#include <gtest/gtest.h>

namespace {

using host::BellGate;
using std::chrono::milliseconds;

TEST(BellGate, RingsOncePerBurstOfTones) {
    struct Step {
        int atMs;
        uint64_t toneStarts;
        bool sounding;
        bool rings;
    };
    const Step steps[] = {
        {0, 0, false, false},     // quiet
        {10, 1, true, true},      // the first tone rings
        {20, 1, true, false},     // still the same tone
        {100, 2, false, false},   // another tone close behind: same burst
        {400, 5, false, false},   // several at once
        {950, 6, false, true},    // after a quiet gap: a new burst
        {1000, 6, true, false},   // a long tone keeps sounding...
        {1800, 6, true, false},
        {1900, 7, false, false},  // ...so a tone right after it is the same burst
        {2500, 8, false, true},
    };
    // Switched off, the same tones never ring.
    for (bool switchedOn : {true, false}) {
        BellGate gate(switchedOn);
        BellGate::Clock::time_point start{};
        for (const Step& step : steps)
            EXPECT_EQ(gate.Update(step.toneStarts, step.sounding, start + milliseconds(step.atMs)),
                      step.rings && switchedOn)
                << "at " << step.atMs << " ms, switched " << (switchedOn ? "on" : "off");
    }
}

}  // namespace
