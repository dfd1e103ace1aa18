#pragma once
#include <string>

#include "host/line/HostStream.h"

// A new pseudo-terminal's master; its slave is linked at a path for the
// caller. A pty has no modem lines: the caller is there while something
// holds the slave open, and the call's end closes the master, which the
// slave's holder sees as a hang-up.
namespace host::line {

class PtyStream final : public HostStream {
public:
    PtyStream(int master, std::string linkPath);
    ~PtyStream() override;

    bool Connected() const override { return false; }
    bool CallerWaiting() override;
    void WaitForCaller() override;

private:
    std::string linkPath_;
};

}  // namespace host::line
