#include "host/line/StdioStream.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace host::line {

StdioStream::StdioStream(int read, int write) : HostStream(read, write) {
    ::signal(SIGPIPE, SIG_IGN);  // a closed reader shows up as a write error, which ends the call
}

void StdioStream::CloseDescriptors() {
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    ::dup2(null, read_);
    ::dup2(null, write_);
    ::close(null);
}

}  // namespace host::line
