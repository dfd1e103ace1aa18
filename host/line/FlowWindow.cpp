#include "host/line/FlowWindow.h"

namespace host::line {

void FlowWindow::QueueOutput(std::string_view bytes) {
    // What has been written is dropped from the front now and then, so a
    // line that never quite empties does not grow.
    if (outputSent_ == output_.size() || outputSent_ >= kOutputLimit) {
        output_.erase(0, outputSent_);
        outputSent_ = 0;
    }
    output_ += bytes;
}

ReceivedByte FlowWindow::TakeInput() {
    ReceivedByte byte = input_.front();
    input_.pop_front();
    return byte;
}

void FlowWindow::SetRts(bool rts) {
    if (rts) rtsRaised_ = true;
    rts_ = rts;
}

void FlowWindow::Clear() {
    input_.clear();
    output_.clear();
    outputSent_ = 0;
}

}  // namespace host::line
