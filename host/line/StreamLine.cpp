#include "host/line/StreamLine.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "pc/clock/Clock.h"

namespace host::line {
namespace {

// A serial device's modem sees the real DTR: the line itself never hangs up on it.
DtrRule RuleFor(const HostStream& stream, const LineSpec& spec) {
    return stream.ModemKeepsDtr() ? DtrRule::Ignored : spec.dtr;
}

}  // namespace

// RuleFor() looks at the stream through stream_, as the parameter is empty after the move; stream_
// must therefore stay declared before rules_.
StreamLine::StreamLine(std::unique_ptr<HostStream> stream, const LineSpec& spec)
    : stream_(std::move(stream)), pacing_(spec.pacing), rules_(spec, RuleFor(*stream_, spec)) {
    // A listening socket or a pty is not connected yet: its call begins in Service() or
    // WaitForCaller().
    if (stream_->Connected()) BeginCall();
}

StreamLine::~StreamLine() {
    // Has to come before the two steps below, since nothing can be written once the stream is
    // closed.
    LetOutputLeave();
    rules_.FarSideGone(pc::clock::NowUs());
    stream_->Close();
}

void StreamLine::BeginCall() {
    rules_.Connected(pc::clock::NowUs());
    stream_->RefreshModemLines();
}

uint8_t StreamLine::TakeInput() {
    uint8_t byte = rules_.TakeInput();
    if (recorder_) recorder_->Input(byte, pc::clock::RecentNowUs());
    InputsMayHaveChanged();  // the last byte of an ended call drops the carrier
    return byte;
}

void StreamLine::Send(uint8_t byte) {
    // What the caller will see: nothing reaches a caller before or after the call.
    if (recorder_ && rules_.Phase() == CallPhase::Up) recorder_->Output(byte, pc::clock::RecentNowUs());
    rules_.Send(byte);
    // Below the high water, with room for what the probe holds back, CTS
    // stays high and nothing need be written yet: nearly every byte.
    if (rules_.OutputPending() < kCtsHighWater && rules_.CanSend()) return;
    WriteSome();
    InputsMayHaveChanged();  // CTS dropped, or rose again with what left, or the caller is gone
}

pc::ModemInputs StreamLine::Inputs() {
    pc::ModemInputs inputs = rules_.Inputs();
    std::optional<pc::ModemInputs> lines = stream_->ModemLines();
    // The device's lines count only while the rules report carrier; otherwise the rules' own
    // inputs stand.
    if (!lines || !inputs.dcd) return inputs;
    // Clear-to-send needs both sides, so either the rules or the device can hold the UART back.
    return {lines->dcd, lines->dsr, inputs.cts && lines->cts, lines->ri};
}

void StreamLine::SetOutputs(bool dtr, bool rts) {
    uint64_t before = rules_.NextDeadlineUs();
    rules_.SetOutputs(dtr, rts, pc::clock::NowUs());
    if (rules_.NextDeadlineUs() != before) pc::DeadlinesChanged();  // the hang-up debounce starts or stops
    stream_->SetDtr(dtr);
}

void StreamLine::SetFormat(const pc::LineFormat& format) {
    stream_->SetFormat(format);
    parmrk_.SetParityCheck(format.parity == pc::Parity::None ? ParityCheck::Off : ParityCheck::On);
}

void StreamLine::SetBreak(bool on) {
    if (!rules_.SetBreak(on)) return;
    stream_->SetBreak(on);
    WriteSome();
    InputsMayHaveChanged();  // what left may raise CTS again, or find the caller gone
}

void StreamLine::AddWaits(host::WaitList& waits) {
    // The PC is about to sleep: what was recorded goes to the file first.
    if (recorder_) recorder_->Flush();
    if (Listening()) waits.Readable(stream_->WaitDescriptor());
    if (stream_->Closed()) return;
    // Without room the descriptor is left out: unread bytes would make it ready at once, and the
    // PC could not sleep.
    if (rules_.ReadRoom() > 0) waits.Readable(stream_->ReadDescriptor());
    // Likewise asked for only with output pending, because an idle stream is nearly always
    // writable.
    if (CallUp() && rules_.OutputPending() > 0) waits.Writable(stream_->WriteDescriptor());
}

void StreamLine::Service() {
    if (recorder_) recorder_->FlushDue(pc::clock::RecentNowUs());
    if (Waiting()) {
        // A caller can vanish between the two calls; the answer then fails and the line goes on
        // waiting.
        if (!stream_->CallerWaiting() || !stream_->Answer()) return;
        BeginCall();
        NotifyChanged();
    }
    if (stream_->Closed()) return;
    // Taken before the steps below, so that one notification covers whatever they change together.
    pc::ModemInputs before = Inputs();
    bool canSendBefore = CanSend();
    bool inputBefore = InputReady();
    WriteSome();
    if (rules_.ReadRoom() > 0) ReadSome();
    stream_->RefreshModemLines();
    rules_.AdvanceTo(pc::clock::NowUs());
    CloseWhenDown();
    if (Inputs() != before || CanSend() != canSendBefore || InputReady() != inputBefore) NotifyChanged();
}

void StreamLine::AdvanceTo(uint64_t nowUs) {
    pc::ModemInputs before = Inputs();
    bool inputBefore = InputReady();
    rules_.AdvanceTo(nowUs);
    WriteSome();
    CloseWhenDown();
    if (Inputs() != before || InputReady() != inputBefore) NotifyChanged();
}

void StreamLine::ReadSome() {
    std::string bytes;
    // Never asks for more than the rules have room for; the rest stays with the host until a later
    // pass.
    ReadResult result = stream_->Read(std::min(rules_.ReadRoom(), kReadChunk), bytes);
    if (result == ReadResult::Nothing) return;
    if (result == ReadResult::Ended) {
        rules_.StreamEnded(pc::clock::NowUs());
        return;
    }
    if (!stream_->MarksErrors()) {
        rules_.Received(bytes, pc::clock::NowUs());
        return;
    }
    // Decoding never yields more bytes than were read (FFh FFh becomes one), so the limit set for
    // the read still holds.
    ReceivedBytes marked;
    parmrk_.Decode(bytes, marked);
    rules_.Received(marked, pc::clock::NowUs());
}

void StreamLine::WriteSome() {
    // A write may take only part: with 100 bytes pending and 60 taken, Sent(60) leaves 40 for the
    // next round. A blocked stream ends the loop with the rest still queued.
    while (!stream_->Closed() && rules_.OutputPending() > 0) {
        size_t wrote = 0;
        WriteResult result = stream_->Write(rules_.PendingOutput(), wrote);
        if (result == WriteResult::Blocked) return;
        if (result == WriteResult::Gone) {  // what is still queued can never arrive
            rules_.FarSideGone(pc::clock::NowUs());
            return;
        }
        rules_.Sent(wrote);
    }
}

// The PC is switched off with the door's last output (its closing screen)
// possibly still queued here: it gets the time a hang-up gives it, in host
// time, since the machine no longer runs.
void StreamLine::LetOutputLeave() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(kHangUpDrainUs);
    while (!stream_->Closed() && CallUp() && rules_.OutputPending() > 0) {
        WriteSome();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Under a whole millisecond left counts as expired. This also keeps a negative timeout
        // from poll(), which would wait without limit.
        if (rules_.OutputPending() == 0 || left.count() <= 0) return;
        pollfd wait{stream_->WriteDescriptor(), POLLOUT, 0};
        ::poll(&wait, 1, int(left.count()));
    }
}

// ReadSome() and WriteSome() merely report an ending to the rules; the stream is closed here once
// the phase is Down.
void StreamLine::CloseWhenDown() {
    if (rules_.Phase() == CallPhase::Down) stream_->Close();
}

void StreamLine::WaitForCaller() {
    if (!Waiting()) return;
    stream_->WaitForCaller();
    // Checked again because a stop request can end the wait with nobody there.
    if (stream_->CallerWaiting() && stream_->Answer()) BeginCall();
}

}  // namespace host::line
