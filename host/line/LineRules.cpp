#include "host/line/LineRules.h"

#include <algorithm>

#include "host/line/TerminalTypes.h"

namespace host::line {

LineRules::LineRules(const LineSpec& spec, DtrRule dtr)
    : telnet_(IsTelnet(spec.kind)), asksType_(spec.kind == LineKind::TelnetListen), choice_(spec.charset), carrier_(dtr) {
    UseCharset(Charset::Utf8);
    std::array<std::string, 256> utf8 = byteOut_;
    UseCharset(Charset::Cp437);
    for (unsigned byte = 0; byte < byteOut_.size(); ++byte) sameInBothSets_[byte] = utf8[byte] == byteOut_[byte];
}

// A VT terminal is one that speaks UTF-8. Each byte's way out (the set's
// bytes, telnet-escaped where telnet applies) is worked out once, here.
void LineRules::UseCharset(Charset charset) {
    codec_.SetCharset(charset);
    vt_ = charset == Charset::Utf8;
    for (unsigned byte = 0; byte < byteOut_.size(); ++byte) {
        std::string encoded;
        codec_.Encode(uint8_t(byte), encoded);
        // The table holds for one character set only, so a change of set must come through here
        // and not through codec_ alone.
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
            if (asksType_)
                typeAwaitedUntilUs_ = nowUs_ + kTerminalTypeWaitUs;
            else
                StartProbe();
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
        TypeNamedByTelnet();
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

// While the probe looks for its answer, the caller's bytes pass through it;
// until the set is known, what it keeps waits too.
void LineRules::Decode(const ReceivedBytes& bytes) {
    if (typeAwaitedUntilUs_) {
        heldInput_.insert(heldInput_.end(), bytes.begin(), bytes.end());
        return;
    }
    if (!probe_ || !probe_->Watching()) return Deliver(bytes);
    ReceivedBytes kept;
    probe_->Receive(bytes, nowUs_, kept);
    if (Probing())
        heldInput_.insert(heldInput_.end(), kept.begin(), kept.end());
    else
        Deliver(kept);
    FollowProbe();
}

void LineRules::Deliver(const ReceivedBytes& bytes) {
    ReceivedBytes decoded;
    codec_.Decode(bytes, decoded);
    flow_.QueueInput(decoded);
}

// A terminal type that names its set decides at once; one that does not, or
// a refusal, sends the probe if it was waiting for the type.
void LineRules::TypeNamedByTelnet() {
    if (!Probing()) return;
    if (std::optional<Charset> named = CharsetOfTerminal(protocol_.TerminalType())) {
        typeAwaitedUntilUs_.reset();
        probe_->Decide(*named, nowUs_);
        FollowProbe();
    } else if (typeAwaitedUntilUs_ && protocol_.TerminalTypeSettled()) {
        StartProbe();
    }
}

// What the caller typed while the type was awaited goes through the probe's
// answer filter like what comes after.
void LineRules::StartProbe() {
    typeAwaitedUntilUs_.reset();
    QueueData(probe_->Start(nowUs_));
    ReceivedBytes typed = std::move(heldInput_);
    heldInput_.clear();
    Decode(typed);
}

// The set found the first time: what waited both ways goes on in it. Found
// again later (a late answer): the set changes from there on.
void LineRules::FollowProbe() {
    std::optional<Charset> found = probe_->Found();
    if (!found) return;
    if (probeSettled_) {
        if (*found != codec_.GetCharset()) UseCharset(*found);
        return;
    }
    probeSettled_ = true;
    UseCharset(*found);
    ReceivedBytes typed = std::move(heldInput_);
    heldInput_.clear();
    Deliver(typed);
    std::string waiting = *found == Charset::Utf8 ? std::move(heldCarried_) : std::move(heldOutput_);
    heldOutput_.clear();
    heldCarried_.clear();
    for (char c : waiting) flow_.QueueOutput(byteOut_[uint8_t(c)]);
}

size_t LineRules::ReadRoom() const {
    if (carrier_.Phase() != CallPhase::Up || carrier_.StreamHasEnded() || flow_.HoldsInput()) return 0;
    size_t room = flow_.InputRoom();
    // Held input will move into the flow window later, so it uses up room already: with the window
    // empty and 100 bytes held, 4096 - 100 = 3996 may be read.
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
    heldCarried_.clear();
    flow_.Sent(flow_.OutputPending());
    StreamEnded(nowUs);
}

uint8_t LineRules::TakeInput() {
    // Call this only when InputReady() says so, for the queue must not be empty. The marks are
    // dropped here, so NextInputMarks has to be asked before.
    uint8_t byte = flow_.TakeInput().byte;
    // Taking the last byte of an ended stream is what brings the carrier down.
    Settle();
    return byte;
}

void LineRules::Send(uint8_t byte) {
    // Before and after the call there is nobody to send to: the byte is dropped.
    if (carrier_.Phase() != CallPhase::Up) return;
    if (Probing()) return SendWhileProbing(byte);
    Encode(byte);
}

// Carried over as for a VT terminal from the first byte, so that a UTF-8
// answer finds the carry-over following the door's cursor. What a CP437 BBS
// terminal would show alike (ASCII, DOS ANSI in its VT form, which such a
// terminal reads as DOS does) goes at once; from the first byte it would not
// (a glyph above 7Fh or of the control range, the wrap after column 80),
// everything waits for the answer.
void LineRules::SendWhileProbing(uint8_t byte) {
    carried_.clear();
    carryOver_.Carry(byte, carried_);
    if (heldOutput_.empty() && SameInBothSets(carried_, byte)) {
        for (char c : carried_) flow_.QueueOutput(byteOut_[uint8_t(c)]);
        return;
    }
    heldOutput_.push_back(char(byte));
    heldCarried_ += carried_;
}

bool LineRules::SameInBothSets(std::string_view carried, uint8_t byte) const {
    bool wrapped = carried.size() > 1 && uint8_t(carried[0]) == byte;  // a glyph, then the carry-over's CR LF
    return !wrapped && std::all_of(carried.begin(), carried.end(), [this](char c) { return sameInBothSets_[uint8_t(c)]; });
}

void LineRules::Encode(uint8_t byte) {
    if (!vt_) {
        flow_.QueueOutput(byteOut_[byte]);
        return;
    }
    carried_.clear();
    carryOver_.Carry(byte, carried_);
    // The carry-over's result is looked up byte by byte, so it may be empty, one byte or several.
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
    // CTS reads high outside an up call, where sent bytes are dropped anyway. During a probe the
    // door's output sits in heldOutput_, which CtsHigh does not count, so Full() is what lowers
    // CTS then.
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
    // The command is queued directly, since escaping would turn it into data. It takes its place
    // behind output already waiting.
    if (on && telnet_ && carrier_.Phase() == CallPhase::Up) {
        std::string command;
        TelnetProtocol::EncodeBreak(command);
        flow_.QueueOutput(command);
    }
    return true;
}

uint64_t LineRules::NextDeadlineUs() const {
    uint64_t deadline = carrier_.NextDeadlineUs();
    if (typeAwaitedUntilUs_) return std::min(deadline, *typeAwaitedUntilUs_);
    if (probe_) deadline = std::min(deadline, probe_->DeadlineUs());
    return deadline;
}

void LineRules::AdvanceTo(uint64_t nowUs) {
    nowUs_ = std::max(nowUs_, nowUs);
    if (typeAwaitedUntilUs_ && nowUs_ >= *typeAwaitedUntilUs_) StartProbe();
    if (probe_ && probe_->Watching()) {
        ReceivedBytes kept;
        probe_->AdvanceTo(nowUs_, kept);
        if (Probing())
            heldInput_.insert(heldInput_.end(), kept.begin(), kept.end());
        else
            Deliver(kept);
        FollowProbe();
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
        heldCarried_.clear();
    }
}

}  // namespace host::line
