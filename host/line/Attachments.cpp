#include "host/line/Attachments.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "host/SysopNotice.h"
#include "host/line/PtyStream.h"
#include "host/line/SerialStream.h"
#include "host/line/SocketStream.h"
#include "host/line/StdioStream.h"
#include "pc/clock/Clock.h"
#include "pc/devices/uart16550/UartBus.h"
#include "pc/devices/video/Video.h"
#include "pc/machine/Machine.h"

namespace host::line {
namespace {

constexpr int kListenBacklog = 1;
constexpr int64_t kUsPerSecond = 1'000'000;

std::array<std::unique_ptr<StreamLine>, pc::uart::kComPorts> attached;

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool SetNonBlocking(int descriptor) {
    int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

OpenResult Failed(std::string error) { return {nullptr, std::move(error)}; }

OpenResult OpenListening(const LineSpec& spec) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string port = std::to_string(spec.port);
    if (int error = ::getaddrinfo(spec.host.c_str(), port.c_str(), &hints, &found); error != 0)
        return Failed("cannot listen on '" + spec.host + "': " + ::gai_strerror(error));
    std::string error = "no address for '" + spec.host + "'";
    int listener = -1;
    for (addrinfo* address = found; address && listener < 0; address = address->ai_next) {
        int candidate = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (candidate < 0) continue;
        int yes = 1;
        ::setsockopt(candidate, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(candidate, address->ai_addr, address->ai_addrlen) == 0 && ::listen(candidate, kListenBacklog) == 0) {
            listener = candidate;
        } else {
            error = SystemError("cannot listen on " + spec.host + ":" + port);
            ::close(candidate);
        }
    }
    ::freeaddrinfo(found);
    if (listener < 0) return Failed(error);
    return {std::make_unique<StreamLine>(std::make_unique<SocketStream>(SocketStream::Start::Listening, listener), spec),
            ""};
}

OpenResult OpenInherited(const LineSpec& spec) {
    std::string name = "descriptor " + std::to_string(spec.descriptor);
    int type = 0;
    socklen_t length = sizeof type;
    if (::fcntl(spec.descriptor, F_GETFD) < 0) return Failed(name + " is not open");
    if (::getsockopt(spec.descriptor, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
        return Failed(name + " is not a stream socket");
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (::getpeername(spec.descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return Failed(name + " is not connected");
    if (!SetNonBlocking(spec.descriptor)) return Failed(SystemError(name));
    ::fcntl(spec.descriptor, F_SETFD, FD_CLOEXEC);  // a child program must not hold the call open
    return {std::make_unique<StreamLine>(
                std::make_unique<SocketStream>(SocketStream::Start::Connected, spec.descriptor), spec),
            ""};
}

OpenResult OpenStdio(const LineSpec& spec) {
    if (::fcntl(STDIN_FILENO, F_GETFL) < 0) return Failed("standard input is not open");
    if (::fcntl(STDOUT_FILENO, F_GETFL) < 0) return Failed("standard output is not open");
    return {std::make_unique<StreamLine>(std::make_unique<StdioStream>(STDIN_FILENO, STDOUT_FILENO), spec), ""};
}

// The link is replaced only when it is a link: a file at PATH is never overwritten.
std::string MakeLink(const std::string& target, const std::string& path) {
    struct stat status{};
    if (::lstat(path.c_str(), &status) == 0) {
        if (!S_ISLNK(status.st_mode)) return path + " exists and is not a link";
        if (::unlink(path.c_str()) != 0) return SystemError("cannot replace " + path);
    }
    if (::symlink(target.c_str(), path.c_str()) != 0) return SystemError("cannot link " + path);
    return "";
}

OpenResult OpenPty(const LineSpec& spec) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return Failed(SystemError("cannot open a pseudo-terminal"));
    const char* slave = (::grantpt(master) == 0 && ::unlockpt(master) == 0) ? ::ptsname(master) : nullptr;
    if (!slave) {
        ::close(master);
        return Failed(SystemError("cannot open a pseudo-terminal"));
    }
    std::string slavePath = slave;
    // Raw from the start, so a caller that does not set the mode itself gets no echo and no line editing.
    int configure = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (configure >= 0) {
        termios mode{};
        if (::tcgetattr(configure, &mode) == 0) {
            ::cfmakeraw(&mode);
            ::tcsetattr(configure, TCSANOW, &mode);
        }
        ::close(configure);
    }
    if (std::string error = MakeLink(slavePath, spec.path); !error.empty()) {
        ::close(master);
        return Failed(error);
    }
    SetNonBlocking(master);
    return {std::make_unique<StreamLine>(std::make_unique<PtyStream>(master, spec.path), spec), ""};
}

OpenResult OpenSerial(const LineSpec& spec) {
    int device = ::open(spec.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (device < 0) return Failed(SystemError("cannot open " + spec.path));
    termios mode{};
    if (::tcgetattr(device, &mode) != 0) {
        ::close(device);
        return Failed(spec.path + " is not a serial device");
    }
    ::cfmakeraw(&mode);
    // The carrier is watched through the modem lines, not by the driver; the
    // driver holds output while CTS is low and drops RTS when its buffer fills.
    mode.c_cflag |= CLOCAL | CREAD | CRTSCTS;
    mode.c_cflag &= ~tcflag_t(HUPCL);
    // Parity and framing errors and breaks come marked in the data (PARMRK), for the UART's LSR.
    mode.c_iflag |= INPCK | PARMRK;
    mode.c_iflag &= ~tcflag_t(IGNPAR | IGNBRK | BRKINT | ISTRIP);
    ::tcsetattr(device, TCSANOW, &mode);
    return {std::make_unique<StreamLine>(std::make_unique<SerialStream>(device, spec.dtr), spec), ""};
}

}  // namespace

OpenResult OpenLine(const LineSpec& spec) {
    switch (spec.kind) {
        case LineKind::None: return {};
        case LineKind::TelnetListen:
        case LineKind::TcpListen: return OpenListening(spec);
        case LineKind::TelnetFd:
        case LineKind::TcpFd: return OpenInherited(spec);
        case LineKind::Stdio: return OpenStdio(spec);
        case LineKind::Pty: return OpenPty(spec);
        case LineKind::Serial: return OpenSerial(spec);
    }
    return {};
}

namespace {

// The caller's line is the first one attached; its call is up once the boot's
// waits are over, so the recording starts with the call.
std::string StartRecording(const Settings& settings) {
    if (settings.recordPattern.empty()) return "";
    auto line = std::find_if(attached.begin(), attached.end(), [](const auto& attachment) { return attachment != nullptr; });
    if (line == attached.end()) return "";
    std::string path = host::record::RecordingPath(settings.recordPattern, settings.node,
                                                     pc::clock::LocalNowUs() / kUsPerSecond);
    std::string error;
    auto keys = settings.recordKeys ? host::record::RecordKeys::Yes : host::record::RecordKeys::No;
    auto recorder = host::record::SessionRecorder::Start(path, keys, pc::video::Rows(), pc::clock::NowUs(), error);
    if (!recorder) return "PC_RECORD: " + error;
    (*line)->Record(std::move(recorder));
    return "";
}

}  // namespace

std::string AttachLines(const Settings& settings) {
    DetachLines();
    bool stdioTaken = false;
    for (int index = 0; index < pc::uart::kComPorts; ++index) {
        std::string name = "PC_COM" + std::to_string(index + 1);
        LineSpecResult parsed = ParseLineSpec(settings.lines[index]);
        if (!parsed.ok) return name + ": " + parsed.error;
        if (parsed.spec.kind == LineKind::Stdio && std::exchange(stdioTaken, true))
            return name + ": stdio is already the line of another port";
        OpenResult opened = OpenLine(parsed.spec);
        if (!opened.error.empty()) return name + ": " + opened.error;
        pc::uart::SetBootSpeed(index, parsed.spec.baud);
        if (!opened.line) continue;
        attached[index] = std::move(opened.line);
        StreamLine* line = attached[index].get();
        host::AddEventSource(line);
        pc::AddTimedDevice(line);
        pc::uart::AttachComLine(index, line);
        pc::uart::Write(pc::uart::ComUart(index), pc::uart::kMcr, pc::uart::kMcrDtr | pc::uart::kMcrRts, pc::clock::NowUs());
        // The port as bound: the one asked for, or the one the system picked for port 0.
        if (std::string where = line->ListeningAddress(); !where.empty())
            TellSysop("COM" + std::to_string(index + 1) + " listens on " + where);
    }
    for (auto& line : attached)
        if (line) line->WaitForCaller();
    return StartRecording(settings);
}

void DetachLines() {
    for (int index = 0; index < pc::uart::kComPorts; ++index) {
        if (!attached[index]) continue;
        if (pc::uart::ComLine(index) == attached[index].get()) pc::uart::AttachComLine(index, nullptr);
        host::RemoveEventSource(attached[index].get());
        pc::RemoveTimedDevice(attached[index].get());
        attached[index].reset();
    }
}

StreamLine* AttachedLine(int index) { return attached[index].get(); }

}  // namespace host::line
