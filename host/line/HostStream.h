#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/devices/Line.h"

// One kind of host stream under a StreamLine: the system calls that take the
// call, move its bytes, end it, and reach what it has of modem lines. What the
// bytes mean is the line's rules' business, above it.
namespace host::line {

enum class ReadResult { Data, Nothing, Ended };
// The most one read takes.
inline constexpr size_t kReadChunk = 4096;
enum class WriteResult { Wrote, Blocked, Gone };

class HostStream {
public:
    HostStream(int read, int write) : read_(read), write_(write) {}
    virtual ~HostStream();
    HostStream(const HostStream&) = delete;
    HostStream& operator=(const HostStream&) = delete;

    int ReadDescriptor() const { return read_; }
    int WriteDescriptor() const { return write_; }
    bool Closed() const { return closed_; }

    // A stream handed over connected has its caller from the start; the
    // others wait for one: CallerWaiting says whether one is there now,
    // Answer takes the call (false when it could not), WaitForCaller blocks
    // until one comes (the PC is booting).
    virtual bool Connected() const { return true; }
    virtual bool CallerWaiting() { return true; }
    virtual bool Answer() { return true; }
    virtual void WaitForCaller() {}
    // The descriptor to wait on while there is no caller; -1 for none.
    virtual int WaitDescriptor() const { return -1; }
    virtual uint16_t ListeningPort() const { return 0; }
    // Where a listening stream listens, as ADDRESS:PORT ([ADDRESS]:PORT for
    // IPv6); empty once it has its caller, and for the other kinds.
    virtual std::string ListeningAddress() const { return ""; }

    // Up to MOST bytes (at most kReadChunk) appended to BYTES.
    virtual ReadResult Read(size_t most, std::string& bytes);
    // WROTE: how many of BYTES went out.
    virtual WriteResult Write(std::string_view bytes, size_t& wrote);
    // What the far side sees when the call is over; once.
    void Close();

    // A real device's modem lines, format and break; other streams have none.
    virtual std::optional<pc::ModemInputs> ModemLines() const { return std::nullopt; }
    virtual void RefreshModemLines() {}
    virtual void SetDtr(bool /*on*/) {}
    virtual void SetFormat(const pc::LineFormat& /*format*/) {}
    virtual void SetBreak(bool /*on*/) {}
    // Its data carries parity, framing and break marks (PARMRK).
    virtual bool MarksErrors() const { return false; }
    // The device's modem hangs up on the real DTR, not the line.
    virtual bool ModemKeepsDtr() const { return false; }

protected:
    virtual void CloseDescriptors();

    int read_;
    int write_;

private:
    bool closed_ = false;
};

}  // namespace host::line
