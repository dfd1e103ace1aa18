#pragma once
#include <cstdint>
#include <vector>

#include "pc/devices/uart16550/UartBus.h"
#include "pc/machine/FarPtr.h"

// One serial port as the stand-in FOSSIL runs it: the driver's own receive and
// send rings, filled and drained by its interrupt handler on the port's UART,
// with CTS/RTS and XON/XOFF flow control. Like a real FOSSIL it programs the
// UART through the I/O ports, so the UART's line attachment is the caller.
namespace pc::fossil {

// Function 03h, AH.
inline constexpr uint8_t kStatusInputReady = 0x01;
inline constexpr uint8_t kStatusInputOverrun = 0x02;
inline constexpr uint8_t kStatusRoomToSend = 0x20;
inline constexpr uint8_t kStatusOutputEmpty = 0x40;
// Function 01h, AH: the character could not be sent.
inline constexpr uint8_t kStatusTimedOut = 0x80;
// Function 03h, AL: bit 3 always set, the rest the modem status.
inline constexpr uint8_t kStatusAlwaysSet = 0x08;

// Function 0Fh, AL; the high nibble callers set is ignored.
inline constexpr uint8_t kFlowXonXoffOnSend = 0x01;
inline constexpr uint8_t kFlowCtsRts = 0x02;
inline constexpr uint8_t kFlowXonXoffOnReceive = 0x08;
inline constexpr uint8_t kFlowBits = kFlowXonXoffOnSend | kFlowCtsRts | kFlowXonXoffOnReceive;

inline constexpr uint8_t kXon = 0x11;
inline constexpr uint8_t kXoff = 0x13;

// A ring of bytes; the interrupt handler and the functions share it, always
// with the interrupt flag clear.
class ByteRing {
public:
    void Resize(uint16_t size);
    uint16_t Size() const { return uint16_t(bytes_.size()); }
    uint16_t Count() const { return count_; }
    uint16_t Free() const { return uint16_t(Size() - count_); }
    bool Empty() const { return count_ == 0; }
    bool Full() const { return count_ == Size(); }
    void Push(uint8_t byte);
    uint8_t Front() const { return bytes_[head_]; }
    uint8_t Pop();
    void Clear() { head_ = count_ = 0; }

private:
    std::vector<uint8_t> bytes_;
    uint16_t head_ = 0;   // oldest byte
    uint16_t count_ = 0;  // bytes held
};

struct BufferSizes {
    uint16_t receive;
    uint16_t send;
};

class FossilPort {
public:
    FossilPort(uart::ComResources where, BufferSizes sizes);
    FossilPort(const FossilPort&) = delete;
    FossilPort& operator=(const FossilPort&) = delete;

    // 04h: takes the UART and its interrupt, raises DTR, keeps the rate; again
    // on an active port it empties the rings and switches flow control off.
    void Initialise();
    // 05h: gives the interrupt back; DTR stays as it is.
    void Deinitialise();
    bool Active() const { return active_; }

    // 00h: AL bits 7-5 the rate code, bits 4-0 as LCR bits 4-0.
    void SetLine(uint8_t parameters);
    // 03h: AH line status, AL modem status.
    uint16_t Status();
    bool Queue(uint8_t byte);  // false: no room
    bool InputWaiting() const { return !receive_.Empty(); }
    uint8_t Take();
    int Peek() const;  // -1: nothing waiting
    bool RoomToSend() const { return !send_.Full(); }
    // The send ring is empty and the UART has sent its last bit.
    bool OutputDone();
    bool CarrierPresent();
    void SetDtr(bool on);
    void PurgeOutput();
    void PurgeInput();
    void SetFlow(uint8_t bits);
    void SetBreak(bool on);

    const ByteRing& ReceiveRing() const { return receive_; }
    const ByteRing& SendRing() const { return send_; }
    // The 00h pattern of the rate and format the UART runs at now.
    uint8_t LinePattern();
    uint8_t Irq() const { return where_.irq; }

    // The interrupt handler's body for this port; the caller acknowledges the
    // controllers.
    void Serve();

private:
    uint8_t In(uint8_t offset);
    void Out(uint8_t offset, uint8_t value);
    void SetInterruptEnable(uint8_t value);
    void ReceiveAll();
    void Store(uint8_t byte);
    bool SomethingToSend() const;
    bool LoadTransmitter();
    void FillTransmitter();
    bool SendingHeld() const;
    void StartSending();
    void ModemStatusSeen(uint8_t msr);
    void LineStatusSeen(uint8_t lsr);
    void HoldRemoteIfFull();
    void ReleaseRemoteIfDrained();

    uart::ComResources where_;
    ByteRing receive_;
    ByteRing send_;
    bool active_ = false;
    uint8_t flow_ = 0;           // 0Fh bits in force
    uint8_t ier_ = 0;            // as last written
    uint8_t mcr_ = 0;            // as last written
    uint8_t msr_ = 0;            // modem status as last read
    unsigned fifoDepth_ = 1;     // bytes the transmitter takes per THRE: 16 with a working FIFO
    bool heldByXoff_ = false;    // the remote side sent XOFF
    bool holdingRemote_ = false; // RTS dropped or XOFF sent because the receive ring is nearly full
    int controlToSend_ = -1;     // XON/XOFF to go out before queued data; -1 none
    bool overrun_ = false;       // a byte was lost since 03h last said so
};

}  // namespace pc::fossil
