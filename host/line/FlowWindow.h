#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "host/line/ReceivedByte.h"

// The bytes a line holds between the UART and the host, both ways, and the
// flow rules over them: CTS drops when output backs up, RTS low holds the
// caller back. No system calls.
namespace host::line {

// Bytes read ahead from the host while the UART is busy; reading stops here.
inline constexpr size_t kInputLimit = 4096;
// Output waiting for the host: CTS drops at the first, the UART is held
// back at the second, so a door without flow control loses nothing either.
inline constexpr size_t kCtsHighWater = 4096;
inline constexpr size_t kOutputLimit = 16384;

class FlowWindow {
public:
    // Output, encoded for the host.
    void QueueOutput(std::string_view bytes);
    std::string_view PendingOutput() const { return std::string_view(output_).substr(outputSent_); }
    size_t OutputPending() const { return output_.size() - outputSent_; }
    void Sent(size_t count) { outputSent_ += count; }
    bool CtsHigh() const { return OutputPending() < kCtsHighWater; }

    // Input, decoded for the UART.
    void QueueInput(const ReceivedBytes& bytes) { input_.insert(input_.end(), bytes.begin(), bytes.end()); }
    size_t InputRoom() const { return input_.size() < kInputLimit ? kInputLimit - input_.size() : 0; }
    bool InputPending() const { return !input_.empty(); }
    size_t InputSize() const { return input_.size(); }
    // Nothing while RTS holds the caller back.
    bool InputReady() const { return !HoldsInput() && !input_.empty(); }
    ReceivedByte NextInput() const { return input_.front(); }
    ReceivedByte TakeInput();

    void SetRts(bool rts);
    // RTS was raised once and is low now.
    bool HoldsInput() const { return rtsRaised_ && !rts_; }

    void Clear();

private:
    std::deque<ReceivedByte> input_;
    std::string output_;
    size_t outputSent_ = 0;  // of output_, already written
    bool rts_ = false;
    bool rtsRaised_ = false;
};

}  // namespace host::line
