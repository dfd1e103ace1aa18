#include "board/Board.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>

#include "board/Addresses.h"

namespace board {
namespace {

// A door takes the hang-up within a second; one that has not ended by now is
// stuck, and the board must still be gone within ten.
constexpr auto kDoorsGiveUp = std::chrono::seconds(8);

// Descriptors the board holds whatever its callers do: standard streams, the
// loop's own, the listeners, the null device, signal pipes, and room for a
// connection accepted only to be refused.
constexpr rlim_t kOwnDescriptors = 32;
// A node's call holds at most three: a web call's connection and both ends of its socket pair.
constexpr rlim_t kDescriptorsPerNode = 3;

}  // namespace

Board::Board(boost::asio::io_context& io, const BoardOptions& options, CallLog& log)
    : io_(io),
      options_(options),
      log_(log),
      admission_({options.limits.connectionsPerAddress, options.limits.webConnections}, log),
      nodes_(io, options, log, admission_),
      telnet_(io, nodes_, admission_, log),
      ssh_(io, nodes_, admission_, log),
      children_(io, SIGCHLD),
      reread_(io, SIGHUP),
      stop_(io, SIGTERM, SIGINT),
      giveUp_(io) {}

std::string Board::Start() {
    if (std::string fault = ReadDenyList(); !fault.empty()) return "--deny " + fault;
    FitDescriptors();
    if (options_.telnet)
        if (std::string fault = telnet_.Listen(*options_.telnet); !fault.empty()) return fault;
    if (std::string fault = OpenWeb(); !fault.empty()) return fault;
    if (std::string fault = OpenSsh(); !fault.empty()) return fault;
    AwaitChildren();
    AwaitReread();
    AwaitStop();
    std::string telnet = options_.telnet ? ", telnet on " + AddressText(telnet_.Bound()) : "";
    std::string web = web_ ? ", web on http://" + AddressText(web_->LocalEndpoint()) + "/" : "";
    std::string ssh = options_.ssh ? ", ssh on " + AddressText(ssh_.Bound()) + " (" + ssh_.Fingerprints() + ")" : "";
    log_.Board("started: " + std::to_string(options_.nodes) + " nodes, door " + options_.doorFolder.string() + telnet +
               web + ssh);
    return "";
}

std::string Board::OpenWeb() {
    if (!options_.web) return "";
    boost::system::error_code error;
    boost::asio::ip::tcp::endpoint endpoint = ListenEndpoint(*options_.web, error);
    if (error) return "--web " + options_.web->host + ": not an IP address";
    web_.emplace(io_, endpoint, nodes_, admission_, log_, std::chrono::seconds(options_.limits.requestSeconds));
    if (!web_->Failure().empty()) return "--web: " + web_->Failure();
    return "";
}

// The host keys live in the board's home, beside the nodes' folders.
std::string Board::OpenSsh() {
    if (!options_.ssh) return "";
    ssh::SshSettings settings{options_.home, options_.sshPassword, std::chrono::seconds(options_.sshLoginSeconds),
                              options_.sshStartups};
    return ssh_.Listen(*options_.ssh, settings);
}

std::string Board::ReadDenyList() {
    if (options_.denyFile.empty()) return "";
    DenyList::Read read = DenyList::Load(options_.denyFile.string());
    if (!read.list) return read.error;
    admission_.Deny(std::move(*read.list));
    return "";
}

// Every node must be able to start its door whatever the web's connections
// hold, so the web gets what is left of the descriptors after the nodes' and
// the SSH logins' share; the soft limit is raised to the hard one first.
void Board::FitDescriptors() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised{limit.rlim_max, limit.rlim_max};
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (!options_.web || limit.rlim_cur == RLIM_INFINITY) return;
    rlim_t nodes = rlim_t(options_.nodes) * kDescriptorsPerNode + kOwnDescriptors;
    if (options_.ssh) nodes += rlim_t(options_.sshStartups);  // SSH connections not yet at a door
    rlim_t left = limit.rlim_cur > nodes ? limit.rlim_cur - nodes : 1;
    if (left >= rlim_t(admission_.Limits().webConnections)) return;
    admission_.LimitWebConnections(int(left));
    log_.Board("web connections limited to " + std::to_string(left) + ": only " + std::to_string(limit.rlim_cur) +
               " descriptors (ulimit -n)");
}

void Board::AwaitChildren() {
    children_.async_wait([this](const boost::system::error_code& error, int) {
        if (error) return;
        int status = 0;
        for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) nodes_.DoorEnded(pid, status);
        if (stopping_) StopWhenIdle();
        AwaitChildren();
    });
}

// A list that cannot be read leaves the one in use as it is.
void Board::AwaitReread() {
    reread_.async_wait([this](const boost::system::error_code& error, int) {
        if (error) return;
        if (std::string fault = ReadDenyList(); !fault.empty())
            log_.Board("deny list kept as it was: " + fault);
        else if (!options_.denyFile.empty())
            log_.Board("deny list re-read from " + options_.denyFile.string());
        AwaitReread();
    });
}

void Board::AwaitStop() {
    stop_.async_wait([this](const boost::system::error_code& error, int signal) {
        if (error) return;
        Stop(signal);
        AwaitStop();
    });
}

// The first stop hangs every caller up as a sysop would; a second one, or a
// door still running after the grace time, is killed.
void Board::Stop(int signal) {
    if (stopping_) {
        nodes_.SignalDoors(SIGKILL);
        return;
    }
    stopping_ = true;
    log_.Board("stopping on signal " + std::to_string(signal) + ", " + std::to_string(nodes_.DoorsRunning()) +
               " doors running");
    telnet_.Close();
    ssh_.Close();
    if (web_) web_->Stop();
    nodes_.SignalDoors(SIGTERM);
    giveUp_.expires_after(kDoorsGiveUp);
    giveUp_.async_wait([this](const boost::system::error_code& error) {
        if (!error) nodes_.SignalDoors(SIGKILL);
    });
    StopWhenIdle();
}

void Board::StopWhenIdle() {
    if (nodes_.DoorsRunning() > 0) return;
    log_.Board("stopped");
    io_.stop();
}

}  // namespace board
