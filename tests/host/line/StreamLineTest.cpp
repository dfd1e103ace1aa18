#include "host/line/StreamLine.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "fixtures/TestMachine.h"
#include "pc/Run.h"
#include "pc/clock/Clock.h"
#include "pc/devices/uart16550/UartBus.h"
#include "host/Wiring.h"
#include "host/line/Attachments.h"
#include "host/line/StdioStream.h"
#include "pc/machine/Machine.h"

namespace {

using namespace host::line;
namespace uart = pc::uart;

constexpr uint16_t kCom1 = 0x3F8;
constexpr int kPatience = 2000;  // machine idle passes before a test gives up waiting

// Lets the machine idle until the condition holds; false if it never did.
bool PumpUntil(const std::function<bool()>& condition) {
    for (int pass = 0; pass < kPatience; ++pass) {
        if (condition()) return true;
        pc::Yield();
    }
    return condition();
}

// The program's side: COM1 driven through its registers, polled.
struct Door {
    uint16_t base = kCom1;
    uint8_t Lsr() { return pc::InPort(base + uart::kLsr); }
    uint8_t Msr() { return pc::InPort(base + uart::kMsr); }
    void Mcr(uint8_t value) { pc::OutPort(base + uart::kMcr, value); }
    bool Put(uint8_t byte) {
        if (!PumpUntil([&] { return (Lsr() & uart::kLsrThre) != 0; })) return false;
        pc::OutPort(base + uart::kRbrThr, byte);
        return true;
    }
    void Write(const std::string& bytes) {
        for (char c : bytes) ASSERT_TRUE(Put(uint8_t(c)));
    }
    std::string Read(size_t count) {
        std::string got;
        PumpUntil([&] {
            while (got.size() < count && (Lsr() & uart::kLsrDataReady)) got.push_back(char(pc::InPort(base)));
            return got.size() >= count;
        });
        return got;
    }
};

// A socket or pipe end the test reads without blocking, letting the machine run.
std::string ReadFrom(int descriptor, size_t count) {
    std::string got;
    PumpUntil([&] {
        char buffer[4096];
        ssize_t n;
        while (got.size() < count && (n = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            got.append(buffer, size_t(n));
        return got.size() >= count;
    });
    return got;
}

// Writes letters while CTS stays high (at most 1 MiB) and gives back what went
// out; a reader that does not read makes the line drop CTS long before that.
std::string SendUntilCtsDrops(Door& door) {
    constexpr size_t kEnough = 1 << 20;
    std::string sent;
    while (sent.size() < kEnough && (door.Msr() & uart::kMsrCts)) {
        sent.push_back(char('A' + sent.size() % 26));
        if (!door.Put(uint8_t(sent.back()))) break;
        if (sent.size() % 256 == 0) pc::Yield();
    }
    return sent;
}

bool PeerClosed(int descriptor) {
    return PumpUntil([&] {
        char byte;
        return ::recv(descriptor, &byte, 1, MSG_DONTWAIT) == 0;
    });
}

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes.push_back(char(value));
    return bytes;
}

// A line opened by the test and attached to COM1 of the test machine.
struct Attached {
    std::unique_ptr<StreamLine> line;
    explicit Attached(std::unique_ptr<StreamLine> opened) : line(std::move(opened)) {
        host::AddEventSource(line.get());
        pc::AddTimedDevice(line.get());
        uart::AttachComLine(0, line.get());
    }
    ~Attached() { Close(); }
    void Close() {
        if (!line) return;
        uart::AttachComLine(0, nullptr);
        host::RemoveEventSource(line.get());
        pc::RemoveTimedDevice(line.get());
        line.reset();
    }
};

LineSpec Spec(LineKind kind, int descriptor = -1) {
    LineSpec spec;
    spec.kind = kind;
    spec.descriptor = descriptor;
    spec.port = 0;  // any free port
    return spec;
}

struct SocketPair {
    int line = -1, caller = -1;
    SocketPair() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0) {
            line = ends[0];
            caller = ends[1];
        }
    }
    ~SocketPair() {
        if (caller >= 0) ::close(caller);
    }
};

int ConnectTo(uint16_t port) {
    int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ADD_FAILURE() << "connect";
    return client;
}

constexpr uint8_t kUp = uart::kMcrDtr | uart::kMcrRts | uart::kMcrOut2;

TEST(StreamLine, TelnetCallerOverTcpNegotiatesAndExchangesBytesThenHangsUp) {
    TestMachine machine;
    OpenResult opened = OpenLine(Spec(LineKind::TelnetListen));
    ASSERT_TRUE(opened.line) << opened.error;
    Attached attached(std::move(opened.line));
    Door door;
    door.Mcr(kUp);
    EXPECT_EQ(door.Msr() & uart::kMsrDcd, 0) << "no carrier before the caller";

    int client = ConnectTo(attached.line->ListeningPort());
    attached.line->WaitForCaller();
    EXPECT_TRUE(PumpUntil([&] { return (door.Msr() & uart::kMsrDcd) != 0; }));
    EXPECT_EQ(ReadFrom(client, 21),
              Bytes({255, 251, 1, 255, 251, 3, 255, 253, 3, 255, 251, 0, 255, 253, 0, 255, 253, 24, 255, 253, 31}));

    std::string agree = Bytes({255, 253, 1, 255, 253, 3, 255, 251, 3, 255, 253, 0, 255, 251, 0, 255, 251, 39});
    std::string typed = Bytes({'h', 'i', 255, 255, '\r', '\n'});
    ASSERT_EQ(::send(client, (agree + typed).data(), agree.size() + typed.size(), 0), ssize_t(agree.size() + typed.size()));
    EXPECT_EQ(door.Read(5), Bytes({'h', 'i', 255, '\r', '\n'})) << "binary client: CR LF passes";
    EXPECT_EQ(ReadFrom(client, 3), Bytes({255, 254, 39})) << "unknown WILL refused";

    door.Write(Bytes({'o', 'k', 255}));
    EXPECT_EQ(ReadFrom(client, 4), Bytes({'o', 'k', 255, 255}));

    ASSERT_EQ(::send(client, "bye", 3, 0), 3);
    ::close(client);
    std::string last = door.Read(1);
    EXPECT_EQ(door.Msr() & uart::kMsrDcd, uart::kMsrDcd) << "carrier holds while input is undelivered";
    last += door.Read(2);
    EXPECT_EQ(last, "bye");
    EXPECT_TRUE(PumpUntil([&] { return (door.Msr() & uart::kMsrDcd) == 0; }));
    door.Write("lost");  // a dead line takes output and drops it; the door never hangs
    EXPECT_EQ(door.Lsr() & uart::kLsrTemt, uart::kLsrTemt);
    EXPECT_EQ(door.Msr() & uart::kMsrCts, uart::kMsrCts);
}

// A telnet BRK is a received break on the UART (BI with a NUL); the UART's
// break bit goes to the caller as IAC BRK, once per rise.
TEST(StreamLine, TelnetBreaksReachTheUartAndTheCaller) {
    TestMachine machine;
    SocketPair pair;
    OpenResult opened = OpenLine(Spec(LineKind::TelnetFd, pair.line));
    ASSERT_TRUE(opened.line) << opened.error;
    Attached attached(std::move(opened.line));
    Door door;
    door.Mcr(kUp);
    ReadFrom(pair.caller, 15);  // the greeting
    std::string sent = Bytes({'a', 255, 243, 'b'});
    ASSERT_EQ(::send(pair.caller, sent.data(), sent.size(), 0), ssize_t(sent.size()));
    EXPECT_EQ(door.Read(1), "a");
    uint8_t lsr = 0;  // reading LSR clears its error bits: the one read that sees data keeps them
    ASSERT_TRUE(PumpUntil([&] { return ((lsr = door.Lsr()) & uart::kLsrDataReady) != 0; }));
    EXPECT_EQ(lsr & uart::kLsrBreak, uart::kLsrBreak);
    EXPECT_EQ(pc::InPort(kCom1 + uart::kRbrThr), 0) << "a break arrives as a NUL";
    EXPECT_EQ(door.Read(1), "b");
    EXPECT_EQ(door.Lsr() & uart::kLsrBreak, 0);

    uint8_t lcr = pc::InPort(kCom1 + uart::kLcr);
    pc::OutPort(kCom1 + uart::kLcr, lcr | uart::kLcrBreak);
    pc::OutPort(kCom1 + uart::kLcr, lcr | uart::kLcrBreak);
    pc::OutPort(kCom1 + uart::kLcr, lcr);
    door.Write("z");
    EXPECT_EQ(ReadFrom(pair.caller, 3), Bytes({255, 243, 'z'}));
}

TEST(StreamLine, DtrHeldLowHangsUpAfterOutputLeftButABlipDoesNot) {
    TestMachine machine;
    SocketPair pair;
    OpenResult opened = OpenLine(Spec(LineKind::TcpFd, pair.line));
    ASSERT_TRUE(opened.line) << opened.error;
    Attached attached(std::move(opened.line));
    Door door;
    door.Mcr(kUp);
    door.Write("a");
    door.Mcr(kUp & ~uart::kMcrDtr);
    pc::clock::Advance(kDtrDebounceUs / 2);
    door.Mcr(kUp);
    EXPECT_EQ(ReadFrom(pair.caller, 1), "a");
    EXPECT_TRUE(attached.line->CallUp()) << "a short DTR blip is no hang-up";

    door.Write("z");
    door.Mcr(kUp & ~uart::kMcrDtr);
    EXPECT_TRUE(PeerClosed(pair.caller)) << "the connection closes";
    EXPECT_EQ(door.Msr() & uart::kMsrDcd, 0);
}

TEST(StreamLine, DtrIgnoreKeepsTheCall) {
    TestMachine machine;
    SocketPair pair;
    LineSpec spec = Spec(LineKind::TcpFd, pair.line);
    spec.dtr = DtrRule::Ignored;
    OpenResult opened = OpenLine(spec);
    ASSERT_TRUE(opened.line) << opened.error;
    Attached attached(std::move(opened.line));
    Door door;
    door.Mcr(kUp);
    door.Mcr(kUp & ~uart::kMcrDtr);
    for (int pass = 0; pass < 10; ++pass) pc::Yield();
    EXPECT_TRUE(attached.line->CallUp());
}

// COM1 on a telnet line over a socket pair whose host side holds little and
// whose caller reads nothing until the test does: the door's output backs up.
struct ReaderThatStops : ::testing::Test {
    TestMachine machine;
    SocketPair pair;
    std::optional<Attached> attached;
    Door door;

    void SetUp() override {
        int small = 4096;
        ::setsockopt(pair.line, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        OpenResult opened = OpenLine(Spec(LineKind::TcpFd, pair.line));
        ASSERT_TRUE(opened.line) << opened.error;
        attached.emplace(std::move(opened.line));
        door.Mcr(kUp);
        ASSERT_NE(door.Msr() & uart::kMsrCts, 0);
    }
};

TEST_F(ReaderThatStops, CtsDropsAndNothingIsLost) {
    std::string sent = SendUntilCtsDrops(door);
    ASSERT_LT(sent.size(), size_t{1} << 20) << "CTS never dropped";
    EXPECT_EQ(ReadFrom(pair.caller, sent.size()), sent);
    EXPECT_TRUE(PumpUntil([&] { return (door.Msr() & uart::kMsrCts) != 0; })) << "CTS rises once the reader caught up";
}

// A driver learns of CTS from the modem status interrupt, not by reading MSR:
// the line's CTS, dropped by the door's own output backing up, reaches IIR
// and MSR's delta bit as the byte that filled it is taken.
TEST_F(ReaderThatStops, CtsDroppedByTheDoorsOwnOutputRaisesTheModemStatusInterrupt) {
    pc::OutPort(kCom1 + uart::kIer, uart::kIerModemStatus);
    constexpr size_t kEnough = 1 << 20;
    size_t sent = 0;
    auto cause = [&] { return pc::InPort(kCom1 + uart::kIirFcr) & uart::kIirCauseMask; };
    while (sent < kEnough && cause() == uart::kIirNonePending) {
        ASSERT_TRUE(door.Put(uint8_t('A' + sent % 26)));
        ++sent;
    }
    ASSERT_LT(sent, kEnough) << "no modem status interrupt";
    EXPECT_EQ(cause(), uart::kIirModemStatus);
    uint8_t msr = door.Msr();
    EXPECT_EQ(msr & (uart::kMsrCts | uart::kMsrDeltaCts), uart::kMsrDeltaCts) << "CTS low, and its change marked";
    EXPECT_EQ(ReadFrom(pair.caller, sent).size(), sent);
}

// The door's closing screen may still be queued in the line when the PC goes off.
TEST_F(ReaderThatStops, OutputStillQueuedWhenTheLineClosesReachesTheCaller) {
    std::string sent = SendUntilCtsDrops(door);
    std::string got;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(pair.caller, buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
    });
    attached->Close();
    reader.join();
    EXPECT_EQ(got, sent);
}

TEST(StreamLine, RtsLowHoldsTheCallerBack) {
    TestMachine machine;
    SocketPair pair;
    LineSpec spec = Spec(LineKind::TcpFd, pair.line);
    spec.charset = CharsetChoice::Utf8;
    OpenResult opened = OpenLine(spec);
    ASSERT_TRUE(opened.line) << opened.error;
    Attached attached(std::move(opened.line));
    Door door;
    door.Mcr(kUp);
    door.Mcr(kUp & ~uart::kMcrRts);
    ASSERT_EQ(::send(pair.caller, "ab\xE2\x96\x88", 5, 0), 5);
    for (int pass = 0; pass < 10; ++pass) pc::Yield();
    EXPECT_EQ(door.Lsr() & uart::kLsrDataReady, 0);
    door.Mcr(kUp);
    EXPECT_EQ(door.Read(3), "ab\xDB") << "UTF-8 from the caller arrives as CP437";
    door.Write("\xC4");
    EXPECT_EQ(ReadFrom(pair.caller, 3), "\xE2\x94\x80");
}

TEST(StreamLine, PtyCarrierFollowsTheSlaveBeingOpen) {
    TestMachine machine;
    LineSpec spec = Spec(LineKind::Pty);
    spec.path = (machine.Drive() / "node1").string();
    OpenResult opened = OpenLine(spec);
    ASSERT_TRUE(opened.line) << opened.error;
    {
        Attached attached(std::move(opened.line));
        Door door;
        door.Mcr(kUp);
        for (int pass = 0; pass < 5; ++pass) pc::Yield();
        EXPECT_EQ(door.Msr() & uart::kMsrDcd, 0);
        int slave = ::open(spec.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(slave, 0);
        EXPECT_TRUE(PumpUntil([&] { return (door.Msr() & uart::kMsrDcd) != 0; }));
        ASSERT_EQ(::write(slave, "hi\n", 3), 3);
        EXPECT_EQ(door.Read(3), "hi\n") << "raw: no line editing";
        door.Write("ok\n");
        std::string got;
        PumpUntil([&] {
            char buffer[16];
            ssize_t n = ::read(slave, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, size_t(n));
            return got.size() >= 3;
        });
        EXPECT_EQ(got, "ok\n");
        ::close(slave);
        EXPECT_TRUE(PumpUntil([&] { return (door.Msr() & uart::kMsrDcd) == 0; }));
        attached.Close();
    }
    EXPECT_FALSE(std::filesystem::is_symlink(spec.path)) << "the link goes with the line";
}

TEST(StreamLine, PowerOnAttachesLinesWithTheirBootSpeed) {
    TestMachine machine;
    SocketPair pair;
    host::Settings& attachments = host::AttachedSettings() = TestMachine::HeadlessHost();
    attachments.lines[1] = "tcp:fd:" + std::to_string(pair.line) + ",baud=9600";
    ASSERT_EQ(pc::PowerOn(machine.Settings()), "");
    Door com2{0x2F8};
    EXPECT_EQ(pc::InPort(0x2F8 + uart::kMcr), uart::kMcrDtr | uart::kMcrRts) << "as the BBS handed the call over";
    EXPECT_EQ(com2.Msr() & uart::kMsrDcd, uart::kMsrDcd);
    pc::OutPort(0x2F8 + uart::kLcr, uart::kLcrDlab | uart::kLcr8N1);
    EXPECT_EQ(pc::InPort(0x2F8), 12);
    EXPECT_EQ(pc::InPort(0x2F8 + 1), 0);
    pc::OutPort(0x2F8 + uart::kLcr, uart::kLcr8N1);
    com2.Write("x");
    EXPECT_EQ(ReadFrom(pair.caller, 1), "x");
    EXPECT_EQ(pc::InPort(kCom1 + uart::kMsr) & uart::kMsrDcd, 0) << "COM1 has nothing attached";
}

// Standard error into a pipe while it lives: what the PC tells the sysop, for the test to read.
class StandardErrorPipe {
public:
    StandardErrorPipe() {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
        read_ = ends[0];
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
    }
    ~StandardErrorPipe() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(read_);
    }
    // One line, without its end; what came when nothing more comes for a while.
    std::string ReadLine() const {
        std::string line;
        char c = 0;
        pollfd wait{read_, POLLIN, 0};
        while (::poll(&wait, 1, 10'000) == 1 && ::read(read_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

private:
    int read_ = -1, saved_ = -1;
};

// A connection to ADDRESS:PORT as a notice gives it, [ADDRESS]:PORT for IPv6; -1 when it fails.
int ConnectToNamed(const std::string& where) {
    size_t colon = where.rfind(':');
    if (colon == std::string::npos) return -1;
    std::string address = where.substr(0, colon);
    if (address.starts_with('[') && address.ends_with(']')) address = address.substr(1, address.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.c_str(), where.substr(colon + 1).c_str(), &hints, &found) != 0) return -1;
    int client = ::socket(found->ai_family, found->ai_socktype, 0);
    if (::connect(client, found->ai_addr, found->ai_addrlen) != 0) {
        ::close(client);
        client = -1;
    }
    ::freeaddrinfo(found);
    return client;
}

// Power-on says where each listening line listens, with the port the system
// picked for port 0, and then waits for the caller. The caller's side runs on
// a thread of its own only because power-on blocks until it connects; it
// reads the notice and calls where it says. A notice that is wrong fails the
// test, and that caller calls the line's port instead, so power-on ends.
TEST(StreamLine, PowerOnTellsWhereTheListeningLineListensAndWaitsForItsCaller) {
    struct Case {
        std::string value;
        std::string loopback;
    };
    const Case cases[] = {
        {"tcp:listen:0", "127.0.0.1"},
        {"tcp:listen:[::1]:0", "[::1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TestMachine machine;
        StandardErrorPipe errors;
        const std::string prefix = "pc: COM1 listens on " + c.loopback + ":";
        std::string notice;
        int client = -1, stranger = -1;
        std::thread caller([&] {
            notice = errors.ReadLine();
            if (notice.starts_with(prefix)) client = ConnectToNamed(notice.substr(notice.rfind(' ') + 1));
            if (client < 0)
                stranger = ConnectToNamed(c.loopback + ":" + std::to_string(AttachedLine(0)->ListeningPort()));
        });
        host::Settings& attachments = host::AttachedSettings() = TestMachine::HeadlessHost();
        attachments.lines[0] = c.value;
        std::string fault = pc::PowerOn(machine.Settings());
        caller.join();
        if (stranger >= 0) ::close(stranger);
        ASSERT_EQ(fault, "");
        ASSERT_TRUE(notice.starts_with(prefix)) << notice;
        std::string port = notice.substr(prefix.size());
        EXPECT_TRUE(!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos &&
                    port != "0")
            << notice;
        ASSERT_GE(client, 0) << "no caller reached " << notice;
        EXPECT_EQ(pc::InPort(kCom1 + uart::kMsr) & uart::kMsrDcd, uart::kMsrDcd) << "the call is up when the program starts";
        ASSERT_EQ(::send(client, "k", 1, 0), 1);
        EXPECT_EQ(Door{}.Read(1), "k") << "raw: no telnet";
        ::close(client);
    }
}

TEST(StreamLine, PowerOnWaitsForThePtysCallerToOpenThePath) {
    TestMachine machine;
    std::string path = (machine.Drive() / "node1").string();
    std::atomic<bool> opened = false;
    int slave = -1;
    std::thread caller([&] {
        for (int attempt = 0; attempt < 500 && slave < 0; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            slave = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        }
        opened = slave >= 0;
    });
    host::Settings& attachments = host::AttachedSettings() = TestMachine::HeadlessHost();
    attachments.lines[0] = "pty:" + path;
    std::string fault = pc::PowerOn(machine.Settings());
    EXPECT_TRUE(opened) << "the boot went on before the caller came";
    caller.join();
    ASSERT_EQ(fault, "");
    ASSERT_GE(slave, 0);
    EXPECT_EQ(pc::InPort(kCom1 + uart::kMsr) & uart::kMsrDcd, uart::kMsrDcd) << "the call is up when the program starts";
    ASSERT_EQ(::write(slave, "k", 1), 1);
    EXPECT_EQ(Door{}.Read(1), "k");
    ::close(slave);
}

TEST(StreamLine, PowerOnNamesTheBadSetting) {
    TestMachine machine;
    int file = ::open((machine.Drive() / "plain").c_str(), O_CREAT | O_RDWR, 0600);
    struct Case {
        int index;
        std::string value;
        std::string fault;
    };
    const Case cases[] = {
        {0, "telnet:fd:999", "PC_COM1: descriptor 999 is not open"},
        {2, "tcp:fd:" + std::to_string(file), "PC_COM3: descriptor " + std::to_string(file) + " is not a stream socket"},
        {7, "stdio,fast", "PC_COM8: unknown option 'fast' (baud=N, utf8, utf8=auto, pace, dtr=ignore)"},
        {3, "serial:" + (machine.Drive() / "plain").string(),
         "PC_COM4: " + (machine.Drive() / "plain").string() + " is not a serial device"},
        {1, "pty:" + (machine.Drive() / "plain").string(),
         "PC_COM2: " + (machine.Drive() / "plain").string() + " exists and is not a link"},
    };
    for (const Case& c : cases) {
        host::Settings& attachments = host::AttachedSettings() = TestMachine::HeadlessHost();
        attachments.lines[c.index] = c.value;
        EXPECT_EQ(pc::PowerOn(machine.Settings()), c.fault);
    }
    ::close(file);
}

}  // namespace

namespace {

// Standard input and output as the test's pipes: the same path as `stdio`,
// which the test binary cannot hand over its own.
TEST(StreamLine, StdioStreamDeliversInputBeforeEndOfInputDropsCarrier) {
    TestMachine machine;
    int toLine[2], fromLine[2];
    ASSERT_EQ(::pipe(toLine), 0);
    ASSERT_EQ(::pipe(fromLine), 0);
    LineSpec spec = Spec(LineKind::Stdio);
    Attached attached(std::make_unique<StreamLine>(std::make_unique<StdioStream>(toLine[0], fromLine[1]), spec));
    Door door;
    door.Mcr(kUp);
    EXPECT_EQ(door.Msr() & uart::kMsrDcd, uart::kMsrDcd);
    ASSERT_EQ(::write(toLine[1], "ab", 2), 2);
    ::close(toLine[1]);
    EXPECT_EQ(door.Read(2), "ab");
    EXPECT_TRUE(PumpUntil([&] { return (door.Msr() & uart::kMsrDcd) == 0; }));
    ::close(fromLine[0]);
    ::close(fromLine[1]);
    ::close(toLine[0]);
}

// A pseudo-terminal's slave is a serial device without modem lines: a
// three-wire line, always up.
TEST(StreamLine, SerialDeviceWithoutModemLinesCarriesBytes) {
    TestMachine machine;
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    LineSpec spec = Spec(LineKind::Serial);
    spec.path = ::ptsname(master);
    OpenResult opened = OpenLine(spec);
    ASSERT_TRUE(opened.line) << opened.error;
    Attached attached(std::move(opened.line));
    Door door;
    door.Mcr(kUp);
    EXPECT_EQ(door.Msr() & (uart::kMsrDcd | uart::kMsrCts), uart::kMsrDcd | uart::kMsrCts);
    ASSERT_EQ(::write(master, "s\n", 2), 2);
    EXPECT_EQ(door.Read(2), "s\n") << "raw mode: no echo, no line discipline";
    door.Write("t\r");
    std::string got;
    PumpUntil([&] {
        char buffer[8];
        pollfd wait{master, POLLIN, 0};
        if (::poll(&wait, 1, 0) == 1) {
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, size_t(n));
        }
        return got.size() >= 2;
    });
    EXPECT_EQ(got, "t\r");
    attached.Close();
    ::close(master);
}

}  // namespace
