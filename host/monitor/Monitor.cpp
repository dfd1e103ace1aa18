/*
 * Shares the door's screen with viewers on a Unix socket and types their keys at the door.
 * StartMonitor clears a dead socket, binds a new one and registers a single event source, and
 * StopMonitor undoes this. Before each wait the source captures the screen and queues a changed
 * picture for its viewers; when serviced it accepts connections, reads keys and sends what the
 * sockets take. The encoded picture is shared by the viewers, while each keeps its own queue, so a
 * slow one falls behind alone.
 */
#include "host/monitor/Monitor.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>

#include "host/events/EventLoop.h"
#include "host/monitor/MonitorProtocol.h"
#include "host/terminal/ScreenPicture.h"

namespace host {
namespace {

using HostClock = std::chrono::steady_clock;

// Holds back only the capture at the end of Service; the one in AddWaits runs regardless of it.
constexpr auto kPictureInterval = std::chrono::milliseconds(20);
// Pictures waiting for a slow viewer; past this its queue is dropped and it
// gets the picture of the moment once it reads again.
constexpr size_t kMostQueuedPictures = 4;

std::string Fault(const std::string& path, const std::string& why) { return "PC_MONITOR: " + path + ": " + why; }

bool FillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The terminating NUL must fit as well: with the 108 bytes Linux gives sun_path, a path of 107
    // bytes passes and one of 108 is refused.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// One connection. It owns the descriptor and closes it when destroyed, hence no copies: a second
// owner would close the same number again.
class Viewer {
public:
    explicit Viewer(int descriptor) : descriptor_(descriptor) {}
    ~Viewer() { close(descriptor_); }
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    int Descriptor() const { return descriptor_; }
    bool Closed() const { return closed_; }
    // A viewer that is behind has an empty queue but still needs the wake-up, since that is when
    // Write gives it the current picture.
    bool WantsToWrite() const { return !queue_.empty() || behind_; }

    void Queue(const std::string& picture) {
        if (behind_) return;
        // With four pictures waiting, a fifth is not added: the unsent ones go too and the viewer
        // counts as behind.
        if (queue_.size() >= kMostQueuedPictures) {
            DropQueued();
            return;
        }
        queue_.push_back(picture);
    }

    // Sends what the socket takes now. A viewer that fell behind queues
    // nothing; the current picture goes once its socket takes bytes again.
    void Write(const std::string& current) {
        // Old bytes go first. Only with the queue empty and the viewer behind does the current
        // picture follow.
        if (!SendQueued() || !behind_) return;
        queue_.push_back(current);
        // If no byte of it went, it is taken back and the viewer stays behind, so a later call
        // sends a newer picture. Once a part has gone it must stay queued to be finished.
        if (!SendQueued() && sentOfFront_ == 0) {
            queue_.pop_back();
            return;
        }
        behind_ = false;
    }

    void ReadKeys() {
        char bytes[256];
        ssize_t count = recv(descriptor_, bytes, sizeof bytes, MSG_DONTWAIT);
        // Zero bytes means the other end has closed. EAGAIN, EWOULDBLOCK and EINTR only mean
        // nothing was read this time, so the viewer stays.
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            closed_ = true;
            return;
        }
        if (count < 0) return;
        // A key message may arrive in pieces; the remainder waits in input_ for the next read.
        input_.append(bytes, size_t(count));
        bool broken = false;
        while (auto key = monitor::TakeKey(input_, broken)) pc::keyboard::TypeKey(*key);
        if (broken) closed_ = true;
    }

private:
    // True once the whole queue has gone out.
    bool SendQueued() {
        while (!queue_.empty()) {
            const std::string& front = queue_.front();
            ssize_t sent = send(descriptor_, front.data() + sentOfFront_, front.size() - sentOfFront_,
                                MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) closed_ = true;
                return false;
            }
            // A 4008-byte picture of which 1000 bytes went leaves 1000 here, and the next send
            // starts at that offset.
            sentOfFront_ += size_t(sent);
            if (sentOfFront_ < front.size()) return false;
            queue_.pop_front();
            sentOfFront_ = 0;
        }
        return true;
    }

    // A picture half sent stays, so the viewer's stream stays whole.
    void DropQueued() {
        while (queue_.size() > (sentOfFront_ > 0 ? 1 : 0)) queue_.pop_back();
        behind_ = true;
    }

    int descriptor_;
    // Whole encoded pictures, oldest first; only the front one can be partly sent.
    std::deque<std::string> queue_;
    size_t sentOfFront_ = 0;
    bool behind_ = false;
    bool closed_ = false;
    std::string input_;
};

class MonitorSource : public host::EventSource {
public:
    bool Listening() const { return listener_ >= 0; }

    void Listen(int listener, const std::string& path) {
        listener_ = listener;
        path_ = path;
        // Forgets the picture of an earlier session, so the first SendPicture compares with an
        // empty one. current_ is filled at once because a new viewer is given it on connecting.
        shown_ = {};
        current_ = monitor::EncodePicture(CapturePicture());
    }

    void Stop() {
        viewers_.clear();
        close(listener_);
        unlink(path_.c_str());
        listener_ = -1;
    }

    void AddWaits(host::WaitList& waits) override {
        // Goes before the waits are listed, so a picture that a socket took only in part already
        // counts in WantsToWrite.
        SendPicture();
        waits.Readable(listener_);
        for (const Viewer& viewer : viewers_) {
            waits.Readable(viewer.Descriptor());
            if (viewer.WantsToWrite()) waits.Writable(viewer.Descriptor());
        }
    }

    void Service() override {
        Accept();
        for (Viewer& viewer : viewers_) {
            viewer.ReadKeys();
            viewer.Write(current_);
        }
        // Reading and sending only mark a viewer closed. It is removed here, outside the loops
        // over the list, and its descriptor closes with it.
        viewers_.remove_if([](const Viewer& viewer) { return viewer.Closed(); });
        if (HostClock::now() - lastPicture_ >= kPictureInterval) SendPicture();
    }

private:
    void Accept() {
        // The listener is non-blocking, so this takes each connection waiting and ends when
        // accept4 has none left.
        for (;;) {
            int descriptor = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (descriptor < 0) return;
            Viewer& viewer = viewers_.emplace_back(descriptor);
            viewer.Queue(current_);
        }
    }

    // The picture goes out only when the screen changed.
    void SendPicture() {
        // Set even when nothing changed: the interval counts captures, not pictures sent.
        lastPicture_ = HostClock::now();
        ScreenPicture picture = CapturePicture();
        if (picture == shown_) return;
        shown_ = std::move(picture);
        current_ = monitor::EncodePicture(shown_);
        for (Viewer& viewer : viewers_) {
            viewer.Queue(current_);
            viewer.Write(current_);
        }
    }

    int listener_ = -1;
    std::string path_;
    std::list<Viewer> viewers_;
    ScreenPicture shown_;
    std::string current_;
    HostClock::time_point lastPicture_{};
} source;

// A socket file nobody listens at is left from a door that died: it goes. A
// live one belongs to another door, and anything else is not ours to remove.
std::string ClearOldSocket(const std::string& path, const sockaddr_un& address) {
    struct stat status {};
    // No file at the path is the good case. lstat does not follow a symbolic link, so a link is
    // refused below as not a socket.
    if (lstat(path.c_str(), &status) != 0) return errno == ENOENT ? "" : Fault(path, std::strerror(errno));
    if (!S_ISSOCK(status.st_mode)) return Fault(path, "a file that is not a socket is there");
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool live = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    if (live) return Fault(path, "another door is listening there");
    if (unlink(path.c_str()) != 0) return Fault(path, std::strerror(errno));
    return "";
}

}  // namespace

std::string StartMonitor(const std::string& path) {
    // An empty path leaves the monitor off, and a call while already listening changes nothing;
    // both report success.
    if (path.empty() || source.Listening()) return "";
    sockaddr_un address;
    if (!FillAddress(path, address)) return Fault(path, "the path is too long for a socket");
    if (std::string fault = ClearOldSocket(path, address); !fault.empty()) return fault;
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) return Fault(path, std::strerror(errno));
    // Owner only from the moment it exists: whoever connects types at the door.
    mode_t previousMask = umask(0177);
    int bound = bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Kept before further calls can overwrite errno.
    int bindError = errno;
    umask(previousMask);
    if (bound != 0 || listen(listener, 8) != 0) {
        std::string why = std::strerror(bound != 0 ? bindError : errno);
        close(listener);
        return Fault(path, why);
    }
    source.Listen(listener, path);
    host::AddEventSource(&source);
    return "";
}

void StopMonitor() {
    if (!source.Listening()) return;
    // Leaves the event loop first, because Stop sets the listener to -1 and AddWaits would hand
    // that on as a descriptor.
    host::RemoveEventSource(&source);
    source.Stop();
}

}  // namespace host
