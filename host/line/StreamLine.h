#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/events/EventLoop.h"
#include "host/line/HostStream.h"
#include "host/line/LineRules.h"
#include "host/line/LineSpec.h"
#include "host/line/ParmrkDecoder.h"
#include "host/record/SessionRecorder.h"
#include "pc/devices/Line.h"
#include "pc/machine/Machine.h"

// A line over a host byte stream (a socket, standard input and output, a
// pseudo-terminal, a serial device): the line's rules (LineRules) between the
// UART and the stream's system calls (HostStream). Non-blocking: the machine
// polls it at check points and waits on its descriptors while idle.
namespace host::line {

class StreamLine final : public pc::Line, public host::EventSource, public pc::TimedDevice {
public:
    StreamLine(std::unique_ptr<HostStream> stream, const LineSpec& spec);
    ~StreamLine() override;
    StreamLine(const StreamLine&) = delete;
    StreamLine& operator=(const StreamLine&) = delete;

    // Line
    bool InputReady() override { return rules_.InputReady(); }
    uint8_t TakeInput() override;
    uint8_t NextInputMarks() override { return rules_.NextInputMarks(); }
    bool CanSend() override { return rules_.CanSend(); }
    void Send(uint8_t byte) override;
    pc::ModemInputs Inputs() override;
    void SetOutputs(bool dtr, bool rts) override;
    void SetFormat(const pc::LineFormat& format) override;
    void SetBreak(bool on) override;
    bool Paced() override { return pacing_ == Pacing::Paced; }

    // EventSource
    void AddWaits(host::WaitList& waits) override;
    void Service() override;

    // TimedDevice
    uint64_t NextDeadlineUs() override { return rules_.NextDeadlineUs(); }
    void AdvanceTo(uint64_t nowUs) override;

    // Blocks until a caller connects to a listening line or opens a pty's
    // path (the PC is booting).
    void WaitForCaller();
    bool Listening() const { return Waiting() && stream_->WaitDescriptor() >= 0; }
    uint16_t ListeningPort() const { return stream_->ListeningPort(); }
    std::string ListeningAddress() const { return stream_->ListeningAddress(); }
    bool CallUp() const { return rules_.CallUp(); }
    Charset CurrentCharset() const { return rules_.CurrentCharset(); }
    // From now on the call goes to a recording too.
    void Record(std::unique_ptr<host::record::SessionRecorder> recorder) { recorder_ = std::move(recorder); }

private:
    bool Waiting() const { return rules_.Phase() == CallPhase::Waiting; }
    void BeginCall();
    void ReadSome();
    void WriteSome();
    void LetOutputLeave();
    void CloseWhenDown();

    std::unique_ptr<HostStream> stream_;
    Pacing pacing_;
    LineRules rules_;
    ParmrkDecoder parmrk_;
    std::unique_ptr<host::record::SessionRecorder> recorder_;
};

}  // namespace host::line
