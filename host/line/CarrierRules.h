#pragma once
#include <cstdint>
#include <optional>

// When a line's call is up, and when DTR hangs it up. No system calls: the
// attachment says what happened on the host and when, and asks what to do.
namespace host::line {

// DTR held low this long hangs the call up (the kit's own pause is 8 ticks).
inline constexpr uint64_t kDtrDebounceUs = 100'000;
// How long output may take to leave once the call is being hung up.
inline constexpr uint64_t kHangUpDrainUs = 2'000'000;

enum class CallPhase {
    Waiting,    // no caller yet
    Up,         // the call is up
    HangingUp,  // DTR dropped: output gets a bounded time to leave
    Down,       // hung up or ended; stays down
};

// HangsUp: DTR low past the debounce ends the call. Ignored: the line keeps
// the call (dtr=ignore, or a serial device, whose modem sees the real DTR).
enum class DtrRule { HangsUp, Ignored };

class CarrierRules {
public:
    explicit CarrierRules(DtrRule rule) : rule_(rule) {}

    CallPhase Phase() const { return phase_; }
    bool CallUp() const { return phase_ == CallPhase::Up || phase_ == CallPhase::HangingUp; }

    void Connected();
    // The host stream ended, or its far side went away.
    void StreamEnded() { streamEnded_ = true; }
    bool StreamHasEnded() const { return streamEnded_; }
    void SetDtr(bool dtr, uint64_t nowUs);

    // Moves the call on: the debounce ran out, output left, the drain time
    // ran out, an ended stream's input was all delivered.
    void AdvanceTo(uint64_t nowUs, bool outputPending, bool inputPending);
    uint64_t NextDeadlineUs() const;

private:
    void BeginHangUpWhenDue(uint64_t nowUs);
    void Finish() { phase_ = CallPhase::Down; dtrLowSinceUs_.reset(); }

    DtrRule rule_;
    CallPhase phase_ = CallPhase::Waiting;
    bool dtr_ = false;
    bool dtrRaised_ = false;  // DTR was up once: a drop after that is a hang-up
    bool streamEnded_ = false;
    std::optional<uint64_t> dtrLowSinceUs_;
    uint64_t hangUpDeadlineUs_ = 0;
};

}  // namespace host::line
