#include "board/MonitorPicture.h"

#include <sys/un.h>

#include <array>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <utility>

#include "host/monitor/MonitorProtocol.h"

namespace board {
namespace {

using boost::asio::local::stream_protocol;

// The most a door's monitor may send before its first picture is whole: a
// picture of the largest text mode is well under it.
constexpr size_t kLongestPicture = 64 * 1024;

// One look at the monitor: the socket, its time limit and what came so far.
struct Look : std::enable_shared_from_this<Look> {
    Look(const boost::asio::any_io_executor& executor, PictureTaken taken)
        : socket(executor), timer(executor), done(std::move(taken)) {}

    void Start(const std::string& monitor, std::chrono::milliseconds limit) {
        timer.expires_after(limit);
        timer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (!error) self->Finish(std::nullopt);
        });
        socket.async_connect(stream_protocol::endpoint(monitor),
                             [self = shared_from_this()](const boost::system::error_code& error) {
                                 if (error) return self->Finish(std::nullopt);
                                 self->Read();
                             });
    }

    void Read() {
        socket.async_read_some(boost::asio::buffer(chunk), [self = shared_from_this()](
                                                               const boost::system::error_code& error, size_t bytes) {
            if (error) return self->Finish(std::nullopt);
            self->bytes.append(self->chunk.data(), bytes);
            bool broken = false;
            std::optional<host::ScreenPicture> picture = host::monitor::TakePicture(self->bytes, broken);
            if (picture || broken || self->bytes.size() > kLongestPicture) return self->Finish(std::move(picture));
            self->Read();
        });
    }

    void Finish(std::optional<host::ScreenPicture> picture) {
        if (!done) return;
        boost::system::error_code ignored;
        timer.cancel();
        socket.close(ignored);
        std::exchange(done, nullptr)(std::move(picture));
    }

    stream_protocol::socket socket;
    boost::asio::steady_timer timer;
    PictureTaken done;
    std::array<char, 8192> chunk{};
    std::string bytes;
};

}  // namespace

void FetchPicture(const boost::asio::any_io_executor& executor, const std::string& monitor,
                  std::chrono::milliseconds limit, PictureTaken done) {
    auto look = std::make_shared<Look>(executor, std::move(done));
    if (monitor.empty() || monitor.size() >= sizeof(sockaddr_un::sun_path)) return boost::asio::post(executor, [look] { look->Finish(std::nullopt); });
    look->Start(monitor, limit);
}

}  // namespace board
