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

namespace pc::line {
namespace {

constexpr size_t kReadChunk = 4096;
// After poll() says writable, a pipe or terminal takes at least this much
// without blocking, even on a descriptor we must not make non-blocking.
constexpr size_t kSafeWrite = 512;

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

}  // namespace

StreamLine::StreamLine(Transport transport, const LineSpec& spec, StreamDescriptors descriptors)
    : transport_(transport), spec_(spec), descriptors_(descriptors) {
    if (descriptors_.listen < 0 && transport_ != Transport::Pty) BeginCall(descriptors_.read, descriptors_.write);
}

StreamLine::~StreamLine() {
    LetOutputLeave();
    Finish();
    CloseDescriptor(descriptors_.listen);
    if (!linkPath_.empty()) ::unlink(linkPath_.c_str());
}

void StreamLine::BeginCall(int read, int write) {
    // Keys and echoes are single bytes: waiting to coalesce them would cost the caller
    // a delayed acknowledgement each time. Not a TCP socket: the option is refused, harmlessly.
    int yes = 1;
    if (transport_ == Transport::Socket) ::setsockopt(write, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    descriptors_.read = read;
    descriptors_.write = write;
    phase_ = Phase::Up;
    if (IsTelnet(spec_.kind)) QueueRaw(TelnetGreeting(telnet_));
    if (transport_ == Transport::Serial) RefreshSerialLines();
}

bool StreamLine::InputReady() { return CallUp() && !HoldsInput() && !input_.empty(); }

uint8_t StreamLine::TakeInput() {
    uint8_t byte = input_.front();
    input_.pop_front();
    return byte;
}

bool StreamLine::CanSend() { return phase_ != Phase::Up || OutputPending() < kOutputLimit; }

void StreamLine::Send(uint8_t byte) {
    // Before and after the call there is nobody to send to: the byte is dropped.
    if (phase_ != Phase::Up) return;
    char character = char(byte);
    std::string_view raw(&character, 1);
    if (spec_.utf8 && byte >= 0x80)
        QueueRaw(Cp437ToUtf8(raw));  // UTF-8 never holds an FFh byte, so nothing to escape
    else if (IsTelnet(spec_.kind) && byte == kIac)
        QueueRaw(TelnetEscape(raw));
    else
        QueueRaw(raw);
    if (OutputPending() >= kCtsHighWater) WriteSome();
}

void StreamLine::QueueRaw(std::string_view bytes) {
    // What has been written is dropped from the front now and then, so a
    // line that never quite empties does not grow.
    if (outputSent_ == output_.size() || outputSent_ >= kOutputLimit) {
        output_.erase(0, outputSent_);
        outputSent_ = 0;
    }
    output_ += bytes;
}

ModemInputs StreamLine::Inputs() {
    bool up = CallUp();
    ModemInputs inputs{up, up, phase_ != Phase::Up || OutputPending() < kCtsHighWater, false};
    if (transport_ == Transport::Serial && up) {
        inputs.dcd = serialLines_.dcd;
        inputs.dsr = serialLines_.dsr;
        inputs.cts = inputs.cts && serialLines_.cts;
        inputs.ri = serialLines_.ri;
    }
    return inputs;
}

void StreamLine::SetOutputs(bool dtr, bool rts) {
    if (rts) rtsRaised_ = true;
    rts_ = rts;
    if (dtr == dtr_) return;
    dtr_ = dtr;
    DeadlinesChanged();  // the hang-up debounce starts or stops
    if (dtr) dtrRaised_ = true;
    if (transport_ == Transport::Serial) {
        // The modem hangs up on the real DTR; the device stays open.
        if (spec_.dtrIgnore || descriptors_.read < 0) return;
        int bits = TIOCM_DTR;
        ::ioctl(descriptors_.read, dtr ? TIOCMBIS : TIOCMBIC, &bits);
        return;
    }
    if (dtr) {
        dtrLowSinceUs_.reset();
    } else if (dtrRaised_ && !spec_.dtrIgnore && phase_ == Phase::Up) {
        dtrLowSinceUs_ = clock::NowUs();
    }
}

void StreamLine::SetFormat(const LineFormat& format) {
    if (transport_ != Transport::Serial || descriptors_.read < 0) return;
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
}

bool StreamLine::Readable() const {
    return phase_ == Phase::Up && !endOfInput_ && !HoldsInput() && input_.size() < kInputLimit;
}

void StreamLine::AddWaits(::host::WaitList& waits) {
    if (phase_ == Phase::Waiting && descriptors_.listen >= 0) waits.Readable(descriptors_.listen);
    if (Readable()) waits.Readable(descriptors_.read);
    if (CallUp() && OutputPending() > 0) waits.Writable(descriptors_.write);
}

void StreamLine::Service() {
    if (phase_ == Phase::Waiting) {
        if (descriptors_.listen >= 0 && Ready(descriptors_.listen, POLLIN)) WaitForCaller();
        if (transport_ == Transport::Pty) CheckPtyCaller();
        if (phase_ == Phase::Waiting) return;
        NotifyChanged();
    }
    if (!CallUp()) return;
    ModemInputs before = Inputs();
    bool canSendBefore = CanSend();
    size_t inputBefore = input_.size();
    WriteSome();
    if (Readable()) ReadSome();
    if (transport_ == Transport::Serial) RefreshSerialLines();
    if (phase_ == Phase::HangingUp && (OutputPending() == 0 || clock::NowUs() >= hangUpDeadlineUs_)) Finish();
    if (endOfInput_ && input_.empty()) Finish();
    if (Inputs() != before || CanSend() != canSendBefore || input_.size() != inputBefore) NotifyChanged();
}

void StreamLine::ReadSome() {
    std::array<char, kReadChunk> buffer;
    size_t room = kInputLimit - input_.size();
    ssize_t got = ::read(descriptors_.read, buffer.data(), std::min(room, buffer.size()));
    if (got < 0 && WouldBlock(errno)) return;
    if (got <= 0) {  // end of stream, or the host side went away (a pty's EIO)
        endOfInput_ = true;
        return;
    }
    std::string bytes(buffer.data(), size_t(got));
    if (IsTelnet(spec_.kind)) {
        std::string data, replies;
        TelnetReceive(telnet_, bytes, data, replies);
        QueueRaw(replies);
        bytes = std::move(data);
    }
    if (spec_.utf8) bytes = Utf8ToCp437(utf8_, bytes);
    input_.insert(input_.end(), bytes.begin(), bytes.end());
}

void StreamLine::WriteSome() {
    while (OutputPending() > 0) {
        const char* from = output_.data() + outputSent_;
        ssize_t wrote;
        if (transport_ == Transport::Socket) {
            wrote = ::send(descriptors_.write, from, OutputPending(), MSG_NOSIGNAL | MSG_DONTWAIT);
        } else {
            if (!Ready(descriptors_.write, POLLOUT)) return;
            wrote = ::write(descriptors_.write, from, std::min(OutputPending(), kSafeWrite));
        }
        if (wrote < 0 && WouldBlock(errno)) return;
        if (wrote <= 0) {  // the far side is gone: what is still queued can never arrive
            output_.clear();
            outputSent_ = 0;
            endOfInput_ = true;
            return;
        }
        outputSent_ += size_t(wrote);
    }
}

// The PC is switched off with the door's last output (its closing screen)
// possibly still queued here: it gets the time a hang-up gives it, in host
// time, since the machine no longer runs.
void StreamLine::LetOutputLeave() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(kHangUpDrainUs);
    while (CallUp() && OutputPending() > 0) {
        WriteSome();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (OutputPending() == 0 || left.count() <= 0) return;
        pollfd wait{descriptors_.write, POLLOUT, 0};
        ::poll(&wait, 1, int(left.count()));
    }
}

void StreamLine::Finish() {
    if (phase_ == Phase::Down) return;
    phase_ = Phase::Down;
    output_.clear();
    outputSent_ = 0;
    input_.clear();
    dtrLowSinceUs_.reset();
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

void StreamLine::CheckPtyCaller() {
    // The master reports a hang-up while no one has the slave open.
    pollfd wait{descriptors_.read, POLLIN, 0};
    if (::poll(&wait, 1, 0) >= 0 && !(wait.revents & POLLHUP)) BeginCall(descriptors_.read, descriptors_.write);
}

void StreamLine::RefreshSerialLines() {
    int bits = 0;
    if (::ioctl(descriptors_.read, TIOCMGET, &bits) != 0) return;  // no modem lines: a three-wire line, all up
    serialLines_ = {(bits & TIOCM_CAR) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CTS) != 0, (bits & TIOCM_RNG) != 0};
}

uint64_t StreamLine::NextDeadlineUs() {
    if (dtrLowSinceUs_) return *dtrLowSinceUs_ + kDtrDebounceUs;
    if (phase_ == Phase::HangingUp) return hangUpDeadlineUs_;
    return UINT64_MAX;
}

void StreamLine::AdvanceTo(uint64_t nowUs) {
    if (phase_ == Phase::HangingUp && nowUs >= hangUpDeadlineUs_) {
        Finish();
        NotifyChanged();
        return;
    }
    if (!dtrLowSinceUs_ || nowUs < *dtrLowSinceUs_ + kDtrDebounceUs) return;
    dtrLowSinceUs_.reset();
    phase_ = Phase::HangingUp;
    hangUpDeadlineUs_ = nowUs + kHangUpDrainUs;
    WriteSome();
    if (OutputPending() == 0) {
        Finish();
        NotifyChanged();
    }
}

void StreamLine::WaitForCaller() {
    if (!Listening()) return;
    pollfd wait{descriptors_.listen, POLLIN, 0};
    while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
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
