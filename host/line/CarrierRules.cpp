#include "host/line/CarrierRules.h"

namespace host::line {

void CarrierRules::Connected() {
    if (phase_ == CallPhase::Waiting) phase_ = CallPhase::Up;
}

void CarrierRules::SetDtr(bool dtr, uint64_t nowUs) {
    if (dtr == dtr_) return;
    // A change reported after the debounce ran out comes too late: DTR was
    // low the whole time, whether or not the line was advanced in between.
    BeginHangUpWhenDue(nowUs);
    dtr_ = dtr;
    if (dtr) {
        dtrRaised_ = true;
        dtrLowSinceUs_.reset();
    } else if (dtrRaised_ && rule_ == DtrRule::HangsUp && phase_ == CallPhase::Up) {
        dtrLowSinceUs_ = nowUs;
    }
}

void CarrierRules::AdvanceTo(uint64_t nowUs, bool outputPending, bool inputPending) {
    if (!CallUp()) return;
    BeginHangUpWhenDue(nowUs);
    if (phase_ == CallPhase::HangingUp && (!outputPending || nowUs >= hangUpDeadlineUs_)) Finish();
    // What the caller sent before the stream ended is delivered first.
    if (streamEnded_ && !inputPending) Finish();
}

void CarrierRules::BeginHangUpWhenDue(uint64_t nowUs) {
    if (!dtrLowSinceUs_ || nowUs < *dtrLowSinceUs_ + kDtrDebounceUs) return;
    // The hang-up began when the debounce ran out, however late this looks.
    hangUpDeadlineUs_ = *dtrLowSinceUs_ + kDtrDebounceUs + kHangUpDrainUs;
    dtrLowSinceUs_.reset();
    phase_ = CallPhase::HangingUp;
}

uint64_t CarrierRules::NextDeadlineUs() const {
    if (dtrLowSinceUs_) return *dtrLowSinceUs_ + kDtrDebounceUs;
    if (phase_ == CallPhase::HangingUp) return hangUpDeadlineUs_;
    return UINT64_MAX;
}

}  // namespace host::line
