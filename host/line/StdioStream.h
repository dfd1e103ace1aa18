#pragma once
#include "host/line/HostStream.h"

// The caller on the PC's own standard input and output (or, for tests, the two
// descriptors given): a pipe pair, a socket on both (as inetd hands a call
// over), or a terminal. While the line holds them both are non-blocking and a
// terminal on the input side is raw; the call is up while both stay open.
// The flags belong to open file descriptions other processes share (the
// shell, socat), so they go back exactly as they were: when the line closes,
// at exit, and from a signal that ends the process. One stdio line at a time.
namespace host::line {

class StdioStream final : public HostStream {
public:
    StdioStream(int read, int write);

    // Also ends the call when the output's reader went away while the input
    // stays open.
    ReadResult Read(size_t most, std::string& bytes) override;

protected:
    // The flags and modes given back, then the descriptors stay open on the
    // null device, so the far end sees the stream end and nothing else takes
    // their numbers.
    void CloseDescriptors() override;
};

// Standard input's and output's flags and terminal modes as the line found
// them, once; only async-signal-safe calls.
void GiveBackStdioFromSignal();

}  // namespace host::line
