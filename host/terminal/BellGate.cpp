#include "host/terminal/BellGate.h"

namespace host {

bool BellGate::Update(uint64_t toneStarts, bool sounding, Clock::time_point now) {
    bool ring = false;
    if (toneStarts != seenStarts_) {
        ring = !heard_ || now - lastSound_ > kGap;
        seenStarts_ = toneStarts;
        heard_ = true;
        lastSound_ = now;
    }
    if (sounding) lastSound_ = now;
    return ring && rings_;
}

}  // namespace host
