#include "board/NodeTable.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/BytesReceived.h"
#include "board/DoorProcess.h"
#include "board/NodeFiles.h"

namespace board {
namespace {

// The door's -N takes one digit, so every node has its own home and the
// digit only has to differ from nothing.
constexpr int kFileDigits = 10;
// The node's home appears to the door as this drive, whatever its host path
// looks like (a host name that is not 8.3 would be invisible on C:).
constexpr const char* kHomeDrive = "N";

void SendAll(int descriptor, const std::string& bytes) {
    // A fresh socket's buffer takes a few lines; a caller who does not read
    // is not waited for.
    ssize_t ignored = send(descriptor, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)ignored;
}

// Unread input at close makes the kernel reset the connection, which can
// throw away the line the caller was just sent.
void DiscardInput(int descriptor) {
    char buffer[512];
    while (recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

std::string Ending(int status) {
    if (WIFEXITED(status)) return "error level " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "ended";
}

// A telnet caller is handed over as it connected: the door's line negotiates
// telnet itself as the call comes up, so the board sends nothing of its own.
std::string LineSetting(const IncomingCall& call) {
    std::string descriptor = std::to_string(call.fd);
    if (call.kind == CallKind::Web) return "PC_COM1=tcp:fd:" + descriptor + ",utf8";
    std::string line = call.kind == CallKind::Telnet ? "PC_COM1=telnet:fd:" : "PC_COM1=tcp:fd:";
    switch (call.terminal.charset) {
        case host::line::CharsetChoice::Cp437: return line + descriptor;
        case host::line::CharsetChoice::Utf8: return line + descriptor + ",utf8";
        case host::line::CharsetChoice::Auto: break;
    }
    return line + descriptor + ",utf8=auto";
}

// The page length a door's More prompts follow: the caller's rows, within
// what a screen of the record's word can sensibly be.
constexpr int kFewestRows = 5;
constexpr int kMostRows = 200;

int PageLength(const CallerTerminal& terminal) {
    return terminal.rows >= kFewestRows && terminal.rows <= kMostRows ? terminal.rows : 0;
}

// "xterm-256color 80x24" as far as the caller told it.
std::string TerminalText(const CallerTerminal& told) {
    std::string terminal = told.type;
    if (told.columns > 0 && told.rows > 0)
        terminal += (terminal.empty() ? "" : " ") + std::to_string(told.columns) + "x" + std::to_string(told.rows);
    return terminal;
}

// "ssh alice, xterm-256color 80x24" as far as the caller told it.
std::string CallerText(const IncomingCall& call, const std::string& user) {
    std::string terminal = TerminalText(call.terminal);
    std::string who = call.kind == CallKind::Ssh ? "ssh " + user : "";
    return who + (who.empty() || terminal.empty() ? "" : ", ") + terminal;
}

// A Unix socket's path holds at most this many bytes (sun_path less its NUL).
constexpr size_t kLongestSocketPath = 107;

// Where the sysop attaches to the node's door; empty when the home's path is
// too long for a socket.
std::filesystem::path MonitorSocket(const std::filesystem::path& home) {
    std::filesystem::path socket = home / "monitor.sock";
    return socket.native().size() > kLongestSocketPath ? std::filesystem::path() : socket;
}

std::vector<std::string> DoorSettings(const IncomingCall& call, const std::filesystem::path& home, int number) {
    std::vector<std::string> settings{"PC_CONSOLE=none", LineSetting(call),
                                      std::string("PC_DRIVE_") + kHomeDrive + "=" + home.string(),
                                      std::string("PCEXPRESS=") + kHomeDrive + ":\\", "PC_NODE=" + std::to_string(number)};
    if (auto monitor = MonitorSocket(home); !monitor.empty()) settings.push_back("PC_MONITOR=" + monitor.string());
    return settings;
}

const char* StatusLineName(CallKind kind) {
    switch (kind) {
        case CallKind::Telnet: return "telnet";
        case CallKind::Web: return "web";
        case CallKind::Ssh: return "ssh";
    }
    return "telnet";
}

}  // namespace

NodeTable::NodeTable(boost::asio::io_context& io, const BoardOptions& options, CallLog& log, Admission& admission,
                     CallCounts& counts)
    : io_(io),
      options_(options),
      log_(log),
      admission_(admission),
      counts_(counts),
      nodes_(size_t(options.nodes)),
      nullDevice_(open("/dev/null", O_RDWR | O_CLOEXEC)) {}

NodeTable::~NodeTable() {
    for (Node& node : nodes_)
        if (node.descriptor >= 0) close(node.descriptor);
    if (nullDevice_ >= 0) close(nullDevice_);
}

NodeTable::Node* NodeTable::LowestFreeNode() {
    for (Node& node : nodes_)
        if (node.pid < 0) return &node;
    return nullptr;
}

int NodeTable::CallsFrom(const boost::asio::ip::address& peer) const {
    int calls = 0;
    for (const Node& node : nodes_) calls += node.pid > 0 && node.peer == peer;
    return calls;
}

void NodeTable::TakeCall(IncomingCall call) {
    call.peer = Unmapped(call.peer);
    if (int calls = CallsFrom(call.peer); calls >= options_.limits.callsPerAddress) {
        admission_.Refused(call.peer, Refusal::CallsPerAddress,
                           "already " + std::to_string(calls) + " calls from that address, the most it may have");
        return TurnAway(call, kTooManyText);
    }
    Node* node = LowestFreeNode();
    if (!node) {
        log_.Busy(WallClock::now(), call.address);
        counts_.Busy(LineName(call.kind));
        return TurnAway(call, kBusyText);
    }
    int number = int(node - nodes_.data()) + 1;
    if (!StartCall(number, *node, call)) close(call.fd);
}

void NodeTable::TurnAway(const IncomingCall& call, const char* text) {
    DiscardInput(call.fd);
    SendAll(call.fd, text);
    shutdown(call.fd, SHUT_WR);
    close(call.fd);
}

bool NodeTable::StartCall(int number, Node& node, const IncomingCall& call) {
    std::filesystem::path home = options_.home / std::to_string(number);
    std::string user = UsableUserName(call.user) ? call.user : options_.user;
    NodeCaller caller{number, number % kFileDigits, user, options_.minutes, options_.level, PageLength(call.terminal)};
    if (std::string fault = WriteNodeFiles(options_.nodeFileTool, home, caller); !fault.empty()) {
        log_.Board("node " + std::to_string(number) + " " + call.address + " not started: " + fault, Priority::Warning);
        return false;
    }
    DoorLaunch launch{options_.program,
                      options_.doorFolder,
                      {"-N" + std::to_string(caller.fileDigit)},
                      DoorSettings(call, home, number),
                      call.fd,
                      nullDevice_};
    node.savedStatusFlags = fcntl(call.fd, F_GETFL);
    node.pid = StartDoor(launch);
    if (node.pid < 0) {
        log_.Board("node " + std::to_string(number) + " " + call.address + " not started: " + std::strerror(errno),
                   Priority::Warning);
        return false;
    }
    node.descriptor = call.fd;
    node.call = CallRecord{WallClock::now(), number, call.address, CallerText(call, user), "", std::chrono::seconds(0)};
    node.started = std::chrono::steady_clock::now();
    node.peer = call.peer;
    node.kind = call.kind;
    node.user = user;
    node.terminal = TerminalText(call.terminal);
    node.monitorSocket = MonitorSocket(home);
    node.pass = call.pass;
    if (call.kind == CallKind::Telnet) AwaitFirstBytes(number, node);
    return true;
}

// The socket is shut down under the door, which takes it as the caller's
// hang-up and ends as it does for one.
void NodeTable::AwaitFirstBytes(int number, Node& node) {
    auto limit = std::chrono::seconds(options_.limits.silentSeconds);
    node.silence = std::make_unique<boost::asio::steady_timer>(io_, limit);
    node.silence->async_wait([this, number, pid = node.pid](const boost::system::error_code& error) {
        Node& waited = nodes_[size_t(number - 1)];
        if (error || waited.pid != pid || BytesReceived(waited.descriptor) > 0) return;
        log_.Board("node " + std::to_string(number) + " " + waited.call.address + " let go: nothing came in " +
                   std::to_string(options_.limits.silentSeconds) + " s");
        shutdown(waited.descriptor, SHUT_RDWR);
    });
}

bool NodeTable::DoorEnded(pid_t pid, int status, const rusage& usage) {
    for (Node& node : nodes_) {
        if (node.pid != pid) continue;
        // The door and the board share the socket's open file description.
        fcntl(node.descriptor, F_SETFL, node.savedStatusFlags);
        CountEnd(node, status, usage);
        close(node.descriptor);
        node.call.ending = Ending(status);
        node.call.duration =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - node.started);
        log_.CallEnded(node.call);
        node = Node{};
        return true;
    }
    return false;
}

// A telnet call's bytes are the kernel's counts on the board's copy of the
// socket, read before it is closed; a web call's socket is one end of a pair.
void NodeTable::CountEnd(const Node& node, int status, const rusage& usage) {
    auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    EndedCall ended{LineName(node.kind), status, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
    if (node.kind == CallKind::Telnet) {
        ended.bytesKnown = true;
        ended.bytesToCaller = BytesAcked(node.descriptor);
        ended.bytesFromCaller = BytesReceived(node.descriptor);
    }
    counts_.CallEnded(ended);
}

void NodeTable::SignalDoors(int signal) {
    for (const Node& node : nodes_)
        if (node.pid > 0) kill(node.pid, signal);
}

int NodeTable::DoorsRunning() const {
    int running = 0;
    for (const Node& node : nodes_) running += node.pid > 0;
    return running;
}

std::vector<NodeStatus> NodeTable::Status() const {
    auto now = std::chrono::steady_clock::now();
    std::vector<NodeStatus> status;
    status.reserve(nodes_.size());
    for (size_t index = 0; index < nodes_.size(); ++index) {
        const Node& node = nodes_[index];
        NodeStatus& one = status.emplace_back();
        one.number = int(index) + 1;
        one.busy = node.pid > 0;
        if (!one.busy) continue;
        one.caller = node.user;
        one.line = StatusLineName(node.kind);
        one.address = node.call.address;
        one.terminal = node.terminal;
        one.pid = node.pid;
        one.connected = node.call.start;
        one.started = node.started;
        one.inCall = std::chrono::duration_cast<std::chrono::seconds>(now - node.started);
        one.monitorSocket = node.monitorSocket;
    }
    return status;
}

}  // namespace board
