#include "host/line/LineRules.h"

#include <algorithm>

namespace host::line {

LineRules::LineRules(const LineSpec& spec, DtrRule dtr)
    : telnet_(IsTelnet(spec.kind)), choice_(spec.charset), carrier_(dtr) {
    UseCharset(Charset::Cp437);
}

// A VT terminal is one that speaks UTF-8. Each byte's way out (the set's
// bytes, telnet-escaped where telnet applies) is worked out once, here.
void LineRules::UseCharset(Charset charset) {
    codec_.SetCharset(charset);
    vt_ = charset == Charset::Utf8;
    for (unsigned byte = 0; byte < byteOut_.size(); ++byte) {
        std::string encoded;
        codec_.Encode(uint8_t(byte), encoded);
        byteOut_[byte] = telnet_ ? TelnetProtocol::Escape(encoded) : encoded;
    }
}

void LineRules::Connected(uint64_t nowUs) {
    if (carrier_.Phase() != CallPhase::Waiting) return;
    nowUs_ = std::max(nowUs_, nowUs);
    carrier_.Connected();
    // A telnet line asks for its options as the call comes up, whoever handed
    // the call over: a listening line's own caller, the board's, or another
    // BBS's that may have negotiated already (a client answers nothing to an
    // option it has agreed to, so asking again costs such a caller nothing).
    // The first bytes must be these: the caller's telnet then echoes nothing
    // itself and sends each key as it is typed, the probe's answer too.
    if (telnet_) flow_.QueueOutput(protocol_.Greeting());
    switch (choice_) {
        case CharsetChoice::Cp437: break;
        case CharsetChoice::Utf8: UseCharset(Charset::Utf8); break;
        case CharsetChoice::Auto:
            probe_.emplace();
            QueueData(probe_->Start(nowUs));
            break;
    }
}

void LineRules::Received(std::string_view bytes, uint64_t nowUs) {
    nowUs_ = std::max(nowUs_, nowUs);
    ReceivedBytes data;
    if (telnet_) {
        std::string replies;
        protocol_.Receive(bytes, data, replies);
        flow_.QueueOutput(replies);
    } else {
        AppendUnmarked(data, bytes);
    }
    Decode(data);
    Settle();
}

void LineRules::Received(const ReceivedBytes& bytes, uint64_t nowUs) {
    nowUs_ = std::max(nowUs_, nowUs);
    Decode(bytes);
    Settle();
}

void LineRules::Decode(const ReceivedBytes& bytes) {
    if (!Probing()) {
        ReceivedBytes decoded;
        codec_.Decode(bytes, decoded);
        flow_.QueueInput(decoded);
        return;
    }
    probe_->Receive(bytes, heldInput_);
    if (probe_->Found()) ProbeAnswered();
}

// The probe found the character set: its glyphs are erased, and what waited
// both ways goes on in that set.
void LineRules::ProbeAnswered() {
    UseCharset(*probe_->Found());
    QueueData(CharsetProbe::Erase());
    ReceivedBytes typed = std::move(heldInput_);
    heldInput_.clear();
    Decode(typed);
    std::string waiting = std::move(heldOutput_);
    heldOutput_.clear();
    for (char c : waiting) Encode(uint8_t(c));
}

size_t LineRules::ReadRoom() const {
    if (carrier_.Phase() != CallPhase::Up || carrier_.StreamHasEnded() || flow_.HoldsInput()) return 0;
    size_t room = flow_.InputRoom();
    return room > heldInput_.size() ? room - heldInput_.size() : 0;
}

void LineRules::Sent(size_t count) {
    flow_.Sent(count);
    Settle();
}

void LineRules::StreamEnded(uint64_t nowUs) {
    nowUs_ = std::max(nowUs_, nowUs);
    carrier_.StreamEnded();
    Settle();
}

void LineRules::FarSideGone(uint64_t nowUs) {
    heldOutput_.clear();
    flow_.Sent(flow_.OutputPending());
    StreamEnded(nowUs);
}

uint8_t LineRules::TakeInput() {
    uint8_t byte = flow_.TakeInput().byte;
    Settle();
    return byte;
}

void LineRules::Send(uint8_t byte) {
    // Before and after the call there is nobody to send to: the byte is dropped.
    if (carrier_.Phase() != CallPhase::Up) return;
    if (Probing()) {
        heldOutput_.push_back(char(byte));
        return;
    }
    Encode(byte);
}

void LineRules::Encode(uint8_t byte) {
    if (!vt_) {
        flow_.QueueOutput(byteOut_[byte]);
        return;
    }
    carried_.clear();
    carryOver_.Carry(byte, carried_);
    for (char c : carried_) flow_.QueueOutput(byteOut_[uint8_t(c)]);
}

void LineRules::QueueData(std::string_view bytes) {
    if (!telnet_) {
        flow_.QueueOutput(bytes);
        return;
    }
    escaped_.clear();
    for (char c : bytes) TelnetProtocol::Encode(uint8_t(c), escaped_);
    flow_.QueueOutput(escaped_);
}

pc::ModemInputs LineRules::Inputs() const {
    bool up = CallUp();
    bool cts = carrier_.Phase() != CallPhase::Up || (flow_.CtsHigh() && !Full());
    return {up, up, cts, false};
}

void LineRules::SetOutputs(bool dtr, bool rts, uint64_t nowUs) {
    nowUs_ = std::max(nowUs_, nowUs);
    flow_.SetRts(rts);
    carrier_.SetDtr(dtr, nowUs);
}

bool LineRules::SetBreak(bool on) {
    if (on == breakOn_) return false;
    breakOn_ = on;
    if (on && telnet_ && carrier_.Phase() == CallPhase::Up) {
        std::string command;
        TelnetProtocol::EncodeBreak(command);
        flow_.QueueOutput(command);
    }
    return true;
}

uint64_t LineRules::NextDeadlineUs() const {
    uint64_t deadline = carrier_.NextDeadlineUs();
    if (Probing()) deadline = std::min(deadline, probe_->DeadlineUs());
    return deadline;
}

void LineRules::AdvanceTo(uint64_t nowUs) {
    nowUs_ = std::max(nowUs_, nowUs);
    if (Probing()) {
        probe_->AdvanceTo(nowUs_, heldInput_);
        if (probe_->Found()) ProbeAnswered();
    }
    Settle();
}

void LineRules::Settle() {
    // Input RTS holds back is not waited for: a door that stopped reading
    // would keep an ended call up for ever.
    bool inputToDeliver = (flow_.InputPending() && !flow_.HoldsInput()) || !heldInput_.empty();
    carrier_.AdvanceTo(nowUs_, flow_.OutputPending() > 0, inputToDeliver);
    if (carrier_.Phase() == CallPhase::Down) {
        flow_.Clear();
        heldInput_.clear();
        heldOutput_.clear();
    }
}

}  // namespace host::line
