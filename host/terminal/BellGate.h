#pragma once
#include <chrono>
#include <cstdint>

// The speaker on a terminal: one bell per burst of tones, so a program that
// plays a tune (or beeps on every key) rings once instead of a hundred times.
// A burst ends when the speaker has been quiet for the gap. A gate the sysop
// switched off (PC_BELL=off) never rings.
namespace host {

class BellGate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kGap = std::chrono::milliseconds(500);

    BellGate() = default;
    explicit BellGate(bool rings) : rings_(rings) {}

    // toneStarts: the speaker's count of tones started so far. True: ring now.
    bool Update(uint64_t toneStarts, bool sounding, Clock::time_point now);

private:
    bool rings_ = true;
    uint64_t seenStarts_ = 0;
    bool heard_ = false;             // any tone yet
    Clock::time_point lastSound_{};  // the last moment a tone was known to sound
};

}  // namespace host
