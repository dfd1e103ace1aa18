#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "pc/devices/Line.h"
#include "host/events/EventLoop.h"
#include "host/line/Cp437Utf8.h"
#include "host/line/LineSpec.h"
#include "host/line/TelnetParser.h"
#include "pc/machine/Machine.h"

// A line over a host byte stream (a socket, standard input and output, a
// pseudo-terminal, a serial device), with the carrier, DTR, CTS and RTS rules
// every attachment keeps. Non-blocking: the machine polls it at check points
// and waits on its descriptors while idle.
namespace pc::line {

enum class Transport { Socket, Stdio, Pty, Serial };

struct StreamDescriptors {
    int listen = -1;  // a listening socket: the call is up once a caller is accepted
    int read = -1;
    int write = -1;
};

// Bytes read ahead from the host while the UART is busy; reading stops here.
inline constexpr size_t kInputLimit = 4096;
// Output waiting for the host: CTS drops above the first, the UART is held
// back at the second, so a door without flow control loses nothing either.
inline constexpr size_t kCtsHighWater = 4096;
inline constexpr size_t kOutputLimit = 16384;
// DTR held low this long hangs the call up (the kit's own pause is 8 ticks).
inline constexpr uint64_t kDtrDebounceUs = 100'000;
// How long output may take to leave once the call is being hung up.
inline constexpr uint64_t kHangUpDrainUs = 2'000'000;

class StreamLine final : public Line, public ::host::EventSource, public TimedDevice {
public:
    StreamLine(Transport transport, const LineSpec& spec, StreamDescriptors descriptors);
    ~StreamLine() override;
    StreamLine(const StreamLine&) = delete;
    StreamLine& operator=(const StreamLine&) = delete;

    // Line
    bool InputReady() override;
    uint8_t TakeInput() override;
    bool CanSend() override;
    void Send(uint8_t byte) override;
    ModemInputs Inputs() override;
    void SetOutputs(bool dtr, bool rts) override;
    void SetFormat(const LineFormat& format) override;
    bool Paced() override { return spec_.pace; }

    // EventSource
    void AddWaits(::host::WaitList& waits) override;
    void Service() override;

    // TimedDevice
    uint64_t NextDeadlineUs() override;
    void AdvanceTo(uint64_t nowUs) override;

    // Blocks until a caller connects to a listening line (the PC is booting).
    void WaitForCaller();
    bool Listening() const { return phase_ == Phase::Waiting && descriptors_.listen >= 0; }
    uint16_t ListeningPort() const;
    bool CallUp() const { return phase_ == Phase::Up || phase_ == Phase::HangingUp; }
    // Removes what the line made on the host (a pty's link).
    void SetLinkPath(std::string path) { linkPath_ = std::move(path); }

private:
    enum class Phase {
        Waiting,    // no caller yet
        Up,         // the call is up
        HangingUp,  // DTR dropped: output gets a bounded time to leave
        Down,       // hung up or ended; stays down
    };

    bool HoldsInput() const { return rtsRaised_ && !rts_; }
    bool Readable() const;
    void BeginCall(int read, int write);
    void ReadSome();
    void WriteSome();
    void LetOutputLeave();
    void Finish();
    void CheckPtyCaller();
    void RefreshSerialLines();
    void QueueRaw(std::string_view bytes);
    size_t OutputPending() const { return output_.size() - outputSent_; }

    Transport transport_;
    LineSpec spec_;
    StreamDescriptors descriptors_;
    Phase phase_ = Phase::Waiting;
    std::deque<uint8_t> input_;     // decoded bytes for the UART
    std::string output_;            // encoded bytes for the host
    size_t outputSent_ = 0;         // of output_, already written
    bool endOfInput_ = false;       // the host stream ended; DCD drops once input_ is delivered
    bool dtr_ = false, rts_ = false;
    bool dtrRaised_ = false;        // DTR was up once: a drop after that is a hang-up
    bool rtsRaised_ = false;        // RTS was up once: low after that holds the caller back
    std::optional<uint64_t> dtrLowSinceUs_;
    uint64_t hangUpDeadlineUs_ = 0;
    TelnetState telnet_;
    Utf8Decoder utf8_;
    ModemInputs serialLines_{true, true, true, false};
    std::string linkPath_;
};

}  // namespace pc::line
