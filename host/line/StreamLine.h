#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/line/LineRules.h"
#include "host/line/LineSpec.h"
#include "host/line/ParmrkDecoder.h"
#include "host/record/SessionRecorder.h"
#include "pc/devices/Line.h"
#include "host/events/EventLoop.h"
#include "pc/machine/Machine.h"

// A line over a host byte stream (a socket, standard input and output, a
// pseudo-terminal, a serial device): the system calls that move bytes, modem
// lines and breaks, over the line's rules (LineRules). Non-blocking: the
// machine polls it at check points and waits on its descriptors while idle.
namespace pc::line {

enum class Transport { Socket, Stdio, Pty, Serial };

struct StreamDescriptors {
    int listen = -1;  // a listening socket: the call is up once a caller is accepted
    int read = -1;
    int write = -1;
};

class StreamLine final : public Line, public ::host::EventSource, public TimedDevice {
public:
    StreamLine(Transport transport, const LineSpec& spec, StreamDescriptors descriptors);
    ~StreamLine() override;
    StreamLine(const StreamLine&) = delete;
    StreamLine& operator=(const StreamLine&) = delete;

    // Line
    bool InputReady() override { return rules_.InputReady(); }
    uint8_t TakeInput() override;
    uint8_t NextInputMarks() override { return rules_.NextInputMarks(); }
    bool CanSend() override { return rules_.CanSend(); }
    void Send(uint8_t byte) override;
    ModemInputs Inputs() override;
    void SetOutputs(bool dtr, bool rts) override;
    void SetFormat(const LineFormat& format) override;
    void SetBreak(bool on) override;
    bool Paced() override { return spec_.pacing == Pacing::Paced; }

    // EventSource
    void AddWaits(::host::WaitList& waits) override;
    void Service() override;

    // TimedDevice
    uint64_t NextDeadlineUs() override { return rules_.NextDeadlineUs(); }
    void AdvanceTo(uint64_t nowUs) override;

    // Blocks until a caller connects to a listening line or opens a pty's
    // path (the PC is booting).
    void WaitForCaller();
    bool Listening() const { return rules_.Phase() == CallPhase::Waiting && descriptors_.listen >= 0; }
    uint16_t ListeningPort() const;
    bool CallUp() const { return rules_.CallUp(); }
    Charset CurrentCharset() const { return rules_.CurrentCharset(); }
    // From now on the call goes to a recording too.
    void Record(std::unique_ptr<::host::record::SessionRecorder> recorder) { recorder_ = std::move(recorder); }
    // Removes what the line made on the host (a pty's link).
    void SetLinkPath(std::string path) { linkPath_ = std::move(path); }

private:
    void BeginCall(int read, int write);
    void ReadSome();
    void WriteSome();
    void LetOutputLeave();
    void CloseWhenDown();
    bool PtyCallerPresent() const;
    void RefreshSerialLines();

    Transport transport_;
    LineSpec spec_;
    StreamDescriptors descriptors_;
    LineRules rules_;
    ParmrkDecoder parmrk_;
    bool closed_ = false;
    ModemInputs serialLines_{true, true, true, false};
    std::string linkPath_;
    std::unique_ptr<::host::record::SessionRecorder> recorder_;
};

}  // namespace pc::line
