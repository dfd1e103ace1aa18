#include "host/line/StreamLine.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "pc/clock/Clock.h"
#include "pc/machine/StopRequest.h"

namespace pc::line {
namespace {

constexpr size_t kReadChunk = 4096;
// After poll() says writable, a pipe or terminal takes at least this much
// without blocking, even on a descriptor we must not make non-blocking.
constexpr size_t kSafeWrite = 512;
// How often the boot looks whether a pty's caller has opened its path.
constexpr int kPtyLookMs = 20;

bool Ready(int descriptor, short events) {
    pollfd wait{descriptor, events, 0};
    return ::poll(&wait, 1, 0) == 1 && (wait.revents & (events | POLLHUP | POLLERR));
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

void CloseDescriptor(int& descriptor) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
}

struct SpeedEntry {
    uint32_t baud;
    speed_t speed;
};
constexpr std::array<SpeedEntry, 17> kSpeeds = {{
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300}, {600, B600},
    {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200},
}};

// The fastest standard speed not above the UART's.
speed_t HostSpeed(uint32_t baud) {
    speed_t speed = B50;
    for (const SpeedEntry& entry : kSpeeds)
        if (entry.baud <= baud) speed = entry.speed;
    return speed;
}

// A serial device's modem sees the real DTR: the line itself never hangs up on it.
DtrRule RuleFor(Transport transport, const LineSpec& spec) {
    return transport == Transport::Serial ? DtrRule::Ignored : spec.dtr;
}

}  // namespace

StreamLine::StreamLine(Transport transport, const LineSpec& spec, StreamDescriptors descriptors)
    : transport_(transport), spec_(spec), descriptors_(descriptors), rules_(spec, RuleFor(transport, spec)) {
    if (descriptors_.listen < 0 && transport_ != Transport::Pty) BeginCall(descriptors_.read, descriptors_.write);
}

StreamLine::~StreamLine() {
    LetOutputLeave();
    rules_.FarSideGone(clock::NowUs());
    CloseWhenDown();
    CloseDescriptor(descriptors_.listen);
    if (transport_ == Transport::Pty) CloseDescriptor(descriptors_.read);
    if (!linkPath_.empty()) ::unlink(linkPath_.c_str());
}

void StreamLine::BeginCall(int read, int write) {
    // Keys and echoes are single bytes: waiting to coalesce them would cost the caller
    // a delayed acknowledgement each time. Not a TCP socket: the option is refused, harmlessly.
    int yes = 1;
    if (transport_ == Transport::Socket) ::setsockopt(write, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    descriptors_.read = read;
    descriptors_.write = write;
    rules_.Connected(clock::NowUs());
    if (transport_ == Transport::Serial) RefreshSerialLines();
}

uint8_t StreamLine::TakeInput() {
    uint8_t byte = rules_.TakeInput();
    if (recorder_) recorder_->Input(byte, clock::RecentNowUs());
    return byte;
}

void StreamLine::Send(uint8_t byte) {
    // What the caller will see: nothing reaches a caller before or after the call.
    if (recorder_ && rules_.Phase() == CallPhase::Up) recorder_->Output(byte, clock::RecentNowUs());
    rules_.Send(byte);
    if (rules_.OutputPending() >= kCtsHighWater) WriteSome();
}

ModemInputs StreamLine::Inputs() {
    ModemInputs inputs = rules_.Inputs();
    if (transport_ == Transport::Serial && inputs.dcd) {
        inputs.dcd = serialLines_.dcd;
        inputs.dsr = serialLines_.dsr;
        inputs.cts = inputs.cts && serialLines_.cts;
        inputs.ri = serialLines_.ri;
    }
    return inputs;
}

void StreamLine::SetOutputs(bool dtr, bool rts) {
    uint64_t before = rules_.NextDeadlineUs();
    rules_.SetOutputs(dtr, rts, clock::NowUs());
    if (rules_.NextDeadlineUs() != before) DeadlinesChanged();  // the hang-up debounce starts or stops
    if (transport_ == Transport::Serial && !closed_ && spec_.dtr == DtrRule::HangsUp) {
        // The modem hangs up on the real DTR; the device stays open.
        int bits = TIOCM_DTR;
        ::ioctl(descriptors_.read, dtr ? TIOCMBIS : TIOCMBIC, &bits);
    }
}

void StreamLine::SetFormat(const LineFormat& format) {
    if (transport_ != Transport::Serial || closed_ || descriptors_.read < 0) return;
    termios mode{};
    if (::tcgetattr(descriptors_.read, &mode) != 0) return;
    ::cfsetispeed(&mode, HostSpeed(format.baud));
    ::cfsetospeed(&mode, HostSpeed(format.baud));
    mode.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    mode.c_cflag |= kSizes[std::clamp<int>(format.dataBits, 5, 8) - 5];
    if (format.stopBits == 2) mode.c_cflag |= CSTOPB;
    switch (format.parity) {
        case Parity::None: break;
        case Parity::Odd: mode.c_cflag |= PARENB | PARODD; break;
        case Parity::Even: mode.c_cflag |= PARENB; break;
        case Parity::Mark: mode.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case Parity::Space: mode.c_cflag |= PARENB | CMSPAR; break;
    }
    ::tcsetattr(descriptors_.read, TCSANOW, &mode);
    parmrk_.SetParityCheck(format.parity == Parity::None ? ParityCheck::Off : ParityCheck::On);
}

void StreamLine::SetBreak(bool on) {
    bool changed = rules_.SetBreak(on);
    // Held for as long as the UART holds its break bit, as on the wire.
    if (changed && transport_ == Transport::Serial && !closed_) ::ioctl(descriptors_.write, on ? TIOCSBRK : TIOCCBRK);
    if (changed) WriteSome();
}

void StreamLine::AddWaits(::host::WaitList& waits) {
    // The PC is about to sleep: what was recorded goes to the file first.
    if (recorder_) recorder_->Flush();
    if (Listening()) waits.Readable(descriptors_.listen);
    if (rules_.ReadRoom() > 0) waits.Readable(descriptors_.read);
    if (CallUp() && rules_.OutputPending() > 0) waits.Writable(descriptors_.write);
}

void StreamLine::Service() {
    if (recorder_) recorder_->FlushDue(clock::RecentNowUs());
    if (rules_.Phase() == CallPhase::Waiting) {
        if (Listening() && Ready(descriptors_.listen, POLLIN)) WaitForCaller();
        if (transport_ == Transport::Pty && PtyCallerPresent()) BeginCall(descriptors_.read, descriptors_.write);
        if (rules_.Phase() == CallPhase::Waiting) return;
        NotifyChanged();
    }
    if (closed_) return;
    ModemInputs before = Inputs();
    bool canSendBefore = CanSend();
    bool inputBefore = InputReady();
    WriteSome();
    if (rules_.ReadRoom() > 0) ReadSome();
    if (transport_ == Transport::Serial) RefreshSerialLines();
    rules_.AdvanceTo(clock::NowUs());
    CloseWhenDown();
    if (Inputs() != before || CanSend() != canSendBefore || InputReady() != inputBefore) NotifyChanged();
}

void StreamLine::AdvanceTo(uint64_t nowUs) {
    bool upBefore = CallUp();
    bool inputBefore = InputReady();
    rules_.AdvanceTo(nowUs);
    WriteSome();
    CloseWhenDown();
    if (CallUp() != upBefore || InputReady() != inputBefore) NotifyChanged();
}

void StreamLine::ReadSome() {
    std::array<char, kReadChunk> buffer;
    size_t room = std::min(rules_.ReadRoom(), buffer.size());
    ssize_t got = ::read(descriptors_.read, buffer.data(), room);
    if (got < 0 && WouldBlock(errno)) return;
    if (got <= 0) {  // end of stream, or the host side went away (a pty's EIO)
        rules_.StreamEnded(clock::NowUs());
        return;
    }
    std::string_view bytes(buffer.data(), size_t(got));
    if (transport_ != Transport::Serial) {
        rules_.Received(bytes, clock::NowUs());
        return;
    }
    ReceivedBytes marked;
    parmrk_.Decode(bytes, marked);
    rules_.Received(marked, clock::NowUs());
}

void StreamLine::WriteSome() {
    while (!closed_ && rules_.OutputPending() > 0) {
        std::string_view pending = rules_.PendingOutput();
        ssize_t wrote;
        if (transport_ == Transport::Socket) {
            wrote = ::send(descriptors_.write, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        } else {
            if (!Ready(descriptors_.write, POLLOUT)) return;
            wrote = ::write(descriptors_.write, pending.data(), std::min(pending.size(), kSafeWrite));
        }
        if (wrote < 0 && WouldBlock(errno)) return;
        if (wrote <= 0) {  // the far side is gone: what is still queued can never arrive
            rules_.FarSideGone(clock::NowUs());
            return;
        }
        rules_.Sent(size_t(wrote));
    }
}

// The PC is switched off with the door's last output (its closing screen)
// possibly still queued here: it gets the time a hang-up gives it, in host
// time, since the machine no longer runs.
void StreamLine::LetOutputLeave() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(kHangUpDrainUs);
    while (!closed_ && CallUp() && rules_.OutputPending() > 0) {
        WriteSome();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (rules_.OutputPending() == 0 || left.count() <= 0) return;
        pollfd wait{descriptors_.write, POLLOUT, 0};
        ::poll(&wait, 1, int(left.count()));
    }
}

// A call that is down closes its stream, once.
void StreamLine::CloseWhenDown() {
    if (closed_ || rules_.Phase() != CallPhase::Down) return;
    closed_ = true;
    // Standard input and output stay open as descriptors, on the null device, so
    // the far end sees the stream end and nothing else takes their numbers.
    if (transport_ == Transport::Stdio) {
        int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0) return;
        ::dup2(null, descriptors_.read);
        ::dup2(null, descriptors_.write);
        ::close(null);
        return;
    }
    if (descriptors_.write != descriptors_.read) CloseDescriptor(descriptors_.write);
    CloseDescriptor(descriptors_.read);
    descriptors_.write = -1;
}

// The master reports a hang-up while no one has the slave open.
bool StreamLine::PtyCallerPresent() const {
    pollfd wait{descriptors_.read, POLLIN, 0};
    return ::poll(&wait, 1, 0) >= 0 && !(wait.revents & POLLHUP);
}

void StreamLine::RefreshSerialLines() {
    int bits = 0;
    if (closed_ || ::ioctl(descriptors_.read, TIOCMGET, &bits) != 0) return;  // no modem lines: a three-wire line, all up
    serialLines_ = {(bits & TIOCM_CAR) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CTS) != 0, (bits & TIOCM_RNG) != 0};
}

void StreamLine::WaitForCaller() {
    if (rules_.Phase() != CallPhase::Waiting) return;
    if (transport_ == Transport::Pty) {
        while (!PtyCallerPresent()) ::poll(nullptr, 0, kPtyLookMs);
        BeginCall(descriptors_.read, descriptors_.write);
        return;
    }
    if (!Listening()) return;
    pollfd wait{descriptors_.listen, POLLIN, 0};
    // A stop before anyone called gives up the wait; the door finds no carrier.
    while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
        if (StopRequested()) return;
    }
    int caller = ::accept4(descriptors_.listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (caller < 0) return;
    // One caller per run: nobody else may connect.
    CloseDescriptor(descriptors_.listen);
    BeginCall(caller, caller);
}

uint16_t StreamLine::ListeningPort() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(descriptors_.listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

}  // namespace pc::line
