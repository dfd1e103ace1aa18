#include "board/StatusServer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <cstring>

#include "board/DoorField.h"
#include "board/NodeFiles.h"
#include "board/StatusProtocol.h"

namespace board {
namespace {

namespace asio = boost::asio;
using asio::local::stream_protocol;

constexpr int kBacklog = 8;
constexpr auto kRequestTime = std::chrono::seconds(2);
constexpr auto kAnswerTime = std::chrono::seconds(5);
// How long one door's screen is waited for, and all of them: the fields
// not read by then are sent unread.
constexpr auto kDoorPatience = std::chrono::milliseconds(500);
constexpr auto kAllDoorsTime = std::chrono::seconds(2);

bool SameUserOrRoot(int descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == geteuid() || peer.uid == 0;
}

// One client: its request, the doors' screens read, the answer, then the
// connection closes.
class StatusSession : public std::enable_shared_from_this<StatusSession> {
public:
    StatusSession(asio::io_context& io, stream_protocol::socket socket, std::shared_ptr<void> held,
                  StatusServer::Snapshot snapshot)
        : io_(io), socket_(std::move(socket)), timer_(io), held_(std::move(held)), snapshot_(std::move(snapshot)) {}

    void Start() {
        if (!SameUserOrRoot(socket_.native_handle()))
            return Answer(EncodeRefusal("refused", "only the board's own user may ask"));
        Expire(kRequestTime);
        asio::async_read_until(socket_, asio::dynamic_buffer(request_, kLongestRequest), '\n',
                               [self = shared_from_this()](const boost::system::error_code& error, size_t length) {
                                   self->OnRequest(error, length);
                               });
    }

private:
    // Past the time the client is let go; while the doors are read, it gets
    // what came of them instead.
    void Expire(std::chrono::seconds after) {
        timer_.expires_after(after);
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (error) return;
            if (self->asked_ && !self->answered_) return self->Answer(EncodeStatus(self->nodes_));
            self->Close();
        });
    }

    void OnRequest(const boost::system::error_code& error, size_t length) {
        if (error == asio::error::not_found) return Answer(EncodeRefusal("error", "the request is too long"));
        if (error) return Close();
        std::string_view line(request_.data(), length - 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line != kStatusRequest) return Answer(EncodeRefusal("error", "unknown request"));
        AskDoors();
    }

    // A few doors at a time, so a status of many nodes holds few descriptors.
    void AskDoors() {
        nodes_ = snapshot_();
        for (size_t index = 0; index < nodes_.size(); ++index)
            if (nodes_[index].busy) toAsk_.push_back(index);
        asked_ = true;
        Expire(kAllDoorsTime);
        for (size_t started = 0; started < kDoorsAtOnce; ++started) AskNextDoor();
    }

    void AskNextDoor() {
        if (answered_) return;
        if (next_ == toAsk_.size()) {
            if (reading_ == 0) Answer(EncodeStatus(nodes_));
            return;
        }
        size_t index = toAsk_[next_++];
        ++reading_;
        ReadDoorField(io_, nodes_[index].monitorSocket, kDoorPatience,
                      [self = shared_from_this(), index](std::string field) {
                          self->nodes_[index].field = std::move(field);
                          --self->reading_;
                          self->AskNextDoor();
                      });
    }

    void Answer(std::string text) {
        answered_ = true;
        answer_ = std::move(text);
        Expire(kAnswerTime);
        asio::async_write(socket_, asio::buffer(answer_),
                          [self = shared_from_this()](const boost::system::error_code&, size_t) { self->Close(); });
    }

    void Close() {
        boost::system::error_code ignored;
        timer_.cancel();
        socket_.shutdown(stream_protocol::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    asio::io_context& io_;
    stream_protocol::socket socket_;
    asio::steady_timer timer_;
    std::shared_ptr<void> held_;  // the client's place among the few served at once
    StatusServer::Snapshot snapshot_;
    std::string request_;
    std::vector<NodeStatus> nodes_;
    std::vector<size_t> toAsk_;  // the busy nodes' places in nodes_
    size_t next_ = 0;            // the next of them to ask
    size_t reading_ = 0;         // doors whose screens are being read
    bool asked_ = false;
    bool answered_ = false;
    std::string answer_;
};

// The folder's own: a directory, not a link, of the board's user.
bool OwnFolder(const std::filesystem::path& folder) {
    struct stat status {};
    return lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}

}  // namespace

StatusServer::StatusServer(asio::io_context& io, CallLog& log, Snapshot snapshot)
    : io_(io),
      log_(log),
      acceptor_(io),
      pause_(io, log, "status"),
      shared_(std::make_shared<Shared>(Shared{std::move(snapshot)})) {}

StatusServer::~StatusServer() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    if (!path_.empty()) unlink(path_.c_str());
    if (lock_ >= 0) close(lock_);
}

std::string StatusServer::Open(const std::filesystem::path& home) {
    std::filesystem::path folder = ControlFolder(home);
    if (std::string fault = Claim(folder); !fault.empty()) return fault;
    std::filesystem::path path = ControlSocketPath(home);
    if (path.native().size() >= sizeof(sockaddr_un::sun_path)) {
        log_.Board("no status socket: " + path.string() + " is longer than a socket's " +
                       std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes",
                   Priority::Warning);
        return "";
    }
    return Listen(path);
}

// Whoever holds the lock is a board in this home; without it, a socket there
// is one a dead board left.
std::string StatusServer::Claim(const std::filesystem::path& folder) {
    if (std::string fault = MakePrivateHome(folder); !fault.empty()) return fault;
    if (!OwnFolder(folder)) return folder.string() + " is not a folder of this user's own";
    std::filesystem::path lockFile = folder / "board.lock";
    lock_ = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_ < 0) return "cannot open " + lockFile.string() + ": " + std::strerror(errno);
    if (flock(lock_, LOCK_EX | LOCK_NB) == 0) return "";
    int error = errno;
    close(lock_);
    lock_ = -1;
    if (error == EWOULDBLOCK) return "another board runs in " + folder.parent_path().string();
    return "cannot lock " + lockFile.string() + ": " + std::strerror(error);
}

std::string StatusServer::Listen(const std::filesystem::path& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode)) return path.string() + " is there and is no socket";
        unlink(path.c_str());
    }
    boost::system::error_code error;
    stream_protocol::endpoint endpoint(path.native());
    acceptor_.open(endpoint.protocol(), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) chmod(path.c_str(), 0600);
    if (!error) acceptor_.listen(kBacklog, error);
    if (error) {
        acceptor_.close(error);
        return "cannot listen at " + path.string() + ": " + error.message();
    }
    path_ = path;
    Accept();
    return "";
}

void StatusServer::Accept() {
    acceptor_.async_accept([this](boost::system::error_code error, stream_protocol::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (error && AcceptPause::Shortage(error.value())) return pause_.Wait(error.value(), [this] { Accept(); });
        if (!error) pause_.Accepted();
        if (!error && shared_->open >= kMostStatusClients) {
            std::string busy = EncodeRefusal("error", "busy with other clients, ask again");
            ssize_t ignored = send(socket.native_handle(), busy.data(), busy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            (void)ignored;
        } else if (!error) {
            ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
            ++shared_->open;
            std::shared_ptr<void> held(nullptr, [shared = shared_](void*) { --shared->open; });
            std::make_shared<StatusSession>(io_, std::move(socket), std::move(held), shared_->snapshot)->Start();
        }
        Accept();
    });
}

}  // namespace board
