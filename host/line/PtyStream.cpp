#include "host/line/PtyStream.h"

#include <poll.h>
#include <unistd.h>

#include <utility>

#include "pc/machine/StopRequest.h"

namespace host::line {
namespace {

// How often the boot looks whether the caller has opened the path.
constexpr int kLookMs = 20;

}  // namespace

PtyStream::PtyStream(int master, std::string linkPath) : HostStream(master, master), linkPath_(std::move(linkPath)) {}

PtyStream::~PtyStream() {
    Close();
    ::unlink(linkPath_.c_str());
}

// The master reports a hang-up while no one has the slave open.
bool PtyStream::CallerWaiting() {
    pollfd wait{read_, POLLIN, 0};
    return ::poll(&wait, 1, 0) >= 0 && !(wait.revents & POLLHUP);
}

// A stop before anyone opened the path gives up the wait; the door finds no carrier.
void PtyStream::WaitForCaller() {
    while (!CallerWaiting() && !pc::StopRequested()) ::poll(nullptr, 0, kLookMs);
}

}  // namespace host::line
