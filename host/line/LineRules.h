#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/line/CarrierRules.h"
#include "host/line/CharacterCodec.h"
#include "host/line/CharsetProbe.h"
#include "host/line/FlowWindow.h"
#include "host/line/LineSpec.h"
#include "host/line/ReceivedByte.h"
#include "host/line/TelnetProtocol.h"
#include "host/line/VtCarryOver.h"
#include "pc/devices/Line.h"

// Everything a line does between the UART and a host byte stream, without
// the stream: telnet, the character set (found out or set), DOS ANSI carried
// over for VT terminals, carrier and DTR, the flow window. The attachment
// moves bytes and time in and out; this decides what they mean. A caller's
// byte travels Received (telnet, probe, codec) -> the flow window -> TakeInput;
// the door's byte Send (VT carry-over, codec, telnet) -> PendingOutput.
namespace host::line {

// How long a telnet line that asks its caller for the terminal type waits for
// it before the character-set probe goes out.
inline constexpr uint64_t kTerminalTypeWaitUs = 100'000;

class LineRules {
public:
    LineRules(const LineSpec& spec, DtrRule dtr);

    // The host side.
    void Connected(uint64_t nowUs);
    void Received(std::string_view bytes, uint64_t nowUs);
    void Received(const ReceivedBytes& bytes, uint64_t nowUs);  // marked by the device already
    // How many bytes may be read from the host now (0: leave them there).
    size_t ReadRoom() const;
    std::string_view PendingOutput() const { return flow_.PendingOutput(); }
    size_t OutputPending() const { return flow_.OutputPending(); }
    void Sent(size_t count);
    // The stream ended: what was received is still delivered while the UART
    // takes it (not while RTS holds it back), then the carrier drops.
    void StreamEnded(uint64_t nowUs);
    // The far side went away: queued output can never arrive.
    void FarSideGone(uint64_t nowUs);
    CallPhase Phase() const { return carrier_.Phase(); }
    bool CallUp() const { return carrier_.CallUp(); }
    // The character set in use (CP437 until a probe finds UTF-8).
    Charset CurrentCharset() const { return codec_.GetCharset(); }

    // The UART side.
    bool InputReady() const { return CallUp() && flow_.InputReady(); }
    size_t InputPending() const { return flow_.InputSize() + heldInput_.size(); }
    uint8_t TakeInput();
    uint8_t NextInputMarks() const { return InputReady() ? flow_.NextInput().marks : 0; }
    bool CanSend() const { return carrier_.Phase() != CallPhase::Up || !Full(); }
    void Send(uint8_t byte);
    pc::ModemInputs Inputs() const;
    void SetOutputs(bool dtr, bool rts, uint64_t nowUs);
    // The UART's break bit: a telnet caller gets IAC BRK when it rises. True
    // when the bit changed, for an attachment that breaks the host line itself.
    bool SetBreak(bool on);

    uint64_t NextDeadlineUs() const;
    void AdvanceTo(uint64_t nowUs);

private:
    // The character set is not known yet: the probe waits for its answer.
    bool Probing() const { return probe_ && !probeSettled_; }
    bool Full() const { return flow_.OutputPending() + heldOutput_.size() >= kOutputLimit; }
    void Decode(const ReceivedBytes& bytes);
    void Deliver(const ReceivedBytes& bytes);
    void UseCharset(Charset charset);
    void Encode(uint8_t byte);
    void SendWhileProbing(uint8_t byte);
    bool SameInBothSets(std::string_view carried, uint8_t byte) const;
    // Data for the caller, telnet-escaped where telnet applies.
    void QueueData(std::string_view bytes);
    void TypeNamedByTelnet();
    void StartProbe();
    void FollowProbe();
    void Settle();

    bool telnet_;
    bool asksType_;  // a telnet line that is the first to ask its caller (nobody asked the type before)
    CharsetChoice choice_;
    TelnetProtocol protocol_;
    CharacterCodec codec_;
    std::optional<CharsetProbe> probe_;
    bool probeSettled_ = false;
    // Until then the terminal type may still name the set, and the probe is not sent.
    std::optional<uint64_t> typeAwaitedUntilUs_;
    ReceivedBytes heldInput_;  // what the caller typed while the probe waited
    // The door's output while the probe waits, from its first byte that the
    // two sets would show differently: as the door wrote it, and carried
    // over for a VT terminal. What comes before that goes out at once.
    std::string heldOutput_;
    std::string heldCarried_;
    std::array<bool, 256> sameInBothSets_{};
    bool vt_ = false;          // the caller's terminal follows VT rules
    VtCarryOver carryOver_;
    CarrierRules carrier_;
    FlowWindow flow_;
    bool breakOn_ = false;
    uint64_t nowUs_ = 0;
    std::array<std::string, 256> byteOut_;  // each byte of the door's as the caller gets it
    std::string carried_, escaped_;         // scratch for one byte's way out
};

}  // namespace host::line
