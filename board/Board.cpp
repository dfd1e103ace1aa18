#include "board/Board.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>

namespace board {
namespace {

// A door takes the hang-up within a second; one that has not ended by now is
// stuck, and the board must still be gone within ten.
constexpr auto kDoorsGiveUp = std::chrono::seconds(8);

}  // namespace

Board::Board(boost::asio::io_context& io, const BoardOptions& options, CallLog& log)
    : io_(io),
      options_(options),
      log_(log),
      nodes_(options, log),
      telnet_(io, nodes_),
      ssh_(io, nodes_),
      children_(io, SIGCHLD),
      stop_(io, SIGTERM, SIGINT),
      giveUp_(io) {}

std::string Board::Start() {
    if (options_.telnet)
        if (std::string fault = telnet_.Listen(*options_.telnet); !fault.empty()) return fault;
    if (std::string fault = OpenWeb(); !fault.empty()) return fault;
    if (std::string fault = OpenSsh(); !fault.empty()) return fault;
    AwaitChildren();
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
    web_.emplace(io_, endpoint, nodes_);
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

void Board::AwaitChildren() {
    children_.async_wait([this](const boost::system::error_code& error, int) {
        if (error) return;
        int status = 0;
        for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) nodes_.DoorEnded(pid, status);
        if (stopping_) StopWhenIdle();
        AwaitChildren();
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
