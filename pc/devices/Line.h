#pragma once
#include <cstdint>
#include <functional>
#include <utility>

// What a UART sees of the outside world: a byte stream each way, the four modem
// inputs and the two modem outputs. Line attachments (host/line) implement
// it over host streams; tests implement it in memory.
namespace pc {

struct ModemInputs {
    bool dcd = false;  // carrier: the call is up
    bool dsr = false;
    bool cts = false;  // the far side can take more
    bool ri = false;
    bool operator==(const ModemInputs&) const = default;
};

enum class Parity { None, Odd, Even, Mark, Space };

// How the UART is programmed, for lines that pace themselves or set a real
// device's speed.
struct LineFormat {
    uint32_t baud = 0;      // 115200 / divisor
    uint8_t dataBits = 8;   // 5-8
    uint8_t stopBits = 1;   // 1 or 2
    Parity parity = Parity::None;
    bool operator==(const LineFormat&) const = default;
};

// What a line reports with the byte TakeInput gives next, as a UART's LSR
// would (a received break arrives as a NUL marked Break).
namespace received {
inline constexpr uint8_t kParityError = 0x01;
inline constexpr uint8_t kFramingError = 0x02;
inline constexpr uint8_t kBreak = 0x04;
}  // namespace received

class Line {
public:
    virtual ~Line() = default;

    // Received bytes, in order. On an unpaced line the UART takes one only when
    // its receiver has room, so nothing is lost; a paced line delivers on time,
    // and a receiver the program did not read in time is overrun as on the wire.
    virtual bool InputReady() = 0;
    virtual uint8_t TakeInput() = 0;
    // The received:: marks of the byte TakeInput gives next; a line that cannot
    // tell (a socket without telnet) never marks one.
    virtual uint8_t NextInputMarks() { return 0; }
    // Whether the line takes another byte now; a UART keeps a byte it cannot
    // hand over in its transmitter, so nothing is lost.
    virtual bool CanSend() = 0;
    virtual void Send(uint8_t byte) = 0;

    // The modem inputs now. The UART asks at an MSR read and after the line
    // said they may have changed (InputsMayHaveChanged, NotifyChanged).
    virtual ModemInputs Inputs() = 0;
    virtual void SetOutputs(bool dtr, bool rts) = 0;
    virtual void SetFormat(const LineFormat& format) = 0;
    // The UART's break bit (LCR bit 6): the line held at space while it is set.
    virtual void SetBreak(bool /*on*/) {}
    // Paced: bytes move at the programmed rate, one per character time, both
    // ways. Unpaced: as fast as the line takes and gives them.
    virtual bool Paced() = 0;

    // Called (on the machine's thread, at a check point) when input arrived, a
    // modem input changed or the line can take output again.
    void SetListener(std::function<void()> listener) { listener_ = std::move(listener); }

    // Whether the modem inputs may have changed since the UART last asked;
    // asking clears it. A UART asks after each call it makes to the line.
    bool TakeInputsChange() { return std::exchange(inputsMayHaveChanged_, false); }

protected:
    void NotifyChanged() {
        if (listener_) listener_();
    }
    // What the UART did to the line may have moved its inputs (a byte sent
    // that filled it drops CTS, the last byte of an ended call taken drops
    // the carrier): the UART asks for them again when the call returns,
    // instead of after every byte. Changes of the line's own accord come with
    // NotifyChanged, at a check point.
    void InputsMayHaveChanged() { inputsMayHaveChanged_ = true; }

private:
    std::function<void()> listener_;
    bool inputsMayHaveChanged_ = false;
};

}  // namespace pc
