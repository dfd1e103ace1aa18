#include "host/line/StdioStream.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "host/FatalSignals.h"

namespace host::line {
namespace {

// What the line changed, kept where a signal handler can give it back.
struct Borrowed {
    int read = -1;
    int write = -1;
    int readFlags = 0;
    int writeFlags = 0;
    bool terminal = false;  // the input side is a terminal, put in raw mode
    termios modes{};
};

Borrowed borrowed;
volatile sig_atomic_t holding = 0;

void GiveBackAtExit() { GiveBackStdioFromSignal(); }

// Both descriptors' flags are read before either is changed: on a socket or a
// terminal both are one open file description, and the second read would
// otherwise see the first change.
void Borrow(int read, int write) {
    borrowed = Borrowed{read, write, ::fcntl(read, F_GETFL), ::fcntl(write, F_GETFL)};
    if (borrowed.readFlags < 0 || borrowed.writeFlags < 0) return;
    if (::isatty(read) && ::tcgetattr(read, &borrowed.modes) == 0) {
        termios raw = borrowed.modes;
        ::cfmakeraw(&raw);
        borrowed.terminal = ::tcsetattr(read, TCSANOW, &raw) == 0;
    }
    ::fcntl(read, F_SETFL, borrowed.readFlags | O_NONBLOCK);
    ::fcntl(write, F_SETFL, borrowed.writeFlags | O_NONBLOCK);
    static bool exitHookInstalled = false;
    if (!std::exchange(exitHookInstalled, true)) std::atexit(GiveBackAtExit);
    HoldFatalSignals();
    holding = 1;
}

// A pipe's reader that closed shows as an error on the writing end.
bool ReaderGone(int write) {
    pollfd look{write, 0, 0};
    return ::poll(&look, 1, 0) == 1 && (look.revents & (POLLERR | POLLHUP));
}

}  // namespace

StdioStream::StdioStream(int read, int write) : HostStream(read, write) {
    ::signal(SIGPIPE, SIG_IGN);  // a closed reader shows up as a write error, which ends the call
    Borrow(read, write);
}

ReadResult StdioStream::Read(size_t most, std::string& bytes) {
    ReadResult result = HostStream::Read(most, bytes);
    if (result == ReadResult::Nothing && write_ != read_ && ReaderGone(write_)) return ReadResult::Ended;
    return result;
}

void StdioStream::CloseDescriptors() {
    if (holding) {
        GiveBackStdioFromSignal();
        ReleaseFatalSignals();
    }
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    ::dup2(null, read_);
    ::dup2(null, write_);
    ::close(null);
}

void GiveBackStdioFromSignal() {
    if (!holding) return;
    holding = 0;
    if (borrowed.terminal) ::tcsetattr(borrowed.read, TCSANOW, &borrowed.modes);
    ::fcntl(borrowed.write, F_SETFL, borrowed.writeFlags);
    ::fcntl(borrowed.read, F_SETFL, borrowed.readFlags);
}

}  // namespace host::line
