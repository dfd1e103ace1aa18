#include "board/DoorField.h"

#include <sys/un.h>

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>

#include "host/monitor/MonitorProtocol.h"
#include "host/terminal/Cp437.h"

namespace board {
namespace {

namespace asio = boost::asio;
using asio::local::stream_protocol;

// The most a door's monitor may send before its first picture is whole: a
// picture of the largest text mode is well under it.
constexpr size_t kLongestPicture = 64 * 1024;

uint8_t Character(uint16_t cell) { return uint8_t(cell & 0xFF); }
uint8_t Attribute(uint16_t cell) { return uint8_t(cell >> 8); }

// A closing bracket drawn as the opening one was ends the field; one the
// caller typed has the typing colour and does not.
bool ClosedBefore(const host::ScreenPicture& picture, int row, int open, int cursor) {
    uint16_t opening = picture.Cell(row, open);
    for (int column = open + 1; column < cursor; ++column) {
        uint16_t cell = picture.Cell(row, column);
        if (Character(cell) == ']' && Attribute(cell) == Attribute(opening)) return true;
    }
    return false;
}

std::string PromptText(const host::ScreenPicture& picture, int row, int first, int end) {
    while (first < end && Character(picture.Cell(row, first)) == ' ') ++first;
    while (end > first && Character(picture.Cell(row, end - 1)) == ' ') --end;
    std::string text;
    for (int column = first; column < end; ++column) text += host::Cp437ToUtf8(Character(picture.Cell(row, column)));
    return text;
}

class FieldRead : public std::enable_shared_from_this<FieldRead> {
public:
    FieldRead(asio::io_context& io, std::function<void(std::string)> done)
        : socket_(io), timer_(io), done_(std::move(done)) {}

    void Start(const std::filesystem::path& monitor, std::chrono::milliseconds patience) {
        timer_.expires_after(patience);
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (!error) self->Finish("");
        });
        socket_.async_connect(stream_protocol::endpoint(monitor.native()),
                              [self = shared_from_this()](const boost::system::error_code& error) {
                                  if (error) return self->Finish("");
                                  self->Read();
                              });
    }

private:
    void Read() {
        socket_.async_read_some(asio::buffer(buffer_),
                                [self = shared_from_this()](const boost::system::error_code& error, size_t count) {
                                    if (error) return self->Finish("");
                                    self->received_.append(self->buffer_, count);
                                    self->Take();
                                });
    }

    void Take() {
        bool broken = false;
        if (std::optional<host::ScreenPicture> picture = host::monitor::TakePicture(received_, broken))
            return Finish(FieldAtCursor(*picture));
        if (broken || received_.size() > kLongestPicture) return Finish("");
        Read();
    }

    void Finish(std::string field) {
        if (!done_) return;
        boost::system::error_code ignored;
        timer_.cancel();
        socket_.close(ignored);
        auto done = std::move(done_);
        done_ = nullptr;
        done(std::move(field));
    }

    stream_protocol::socket socket_;
    asio::steady_timer timer_;
    std::function<void(std::string)> done_;
    char buffer_[4096];
    std::string received_;
};

}  // namespace

std::string FieldAtCursor(const host::ScreenPicture& picture) {
    int row = picture.cursorRow;
    int cursor = std::min(picture.cursorColumn, picture.columns);
    if (row < 0 || row >= picture.rows || cursor < 0 || picture.cells.size() < size_t(picture.rows * picture.columns))
        return kNoField;
    for (int open = cursor - 1; open > 0; --open) {
        if (Character(picture.Cell(row, open)) != '[') continue;
        int colon = open - 1;
        while (colon > 0 && Character(picture.Cell(row, colon)) == ' ') --colon;
        if (Character(picture.Cell(row, colon)) != ':') continue;
        if (ClosedBefore(picture, row, open, cursor)) return kNoField;
        int first = colon;
        while (first > 0 && Character(picture.Cell(row, first - 1)) != ']') --first;
        std::string prompt = PromptText(picture, row, first, colon);
        return prompt.empty() ? kNoField : prompt;
    }
    return kNoField;
}

void ReadDoorField(asio::io_context& io, const std::filesystem::path& monitor, std::chrono::milliseconds patience,
                   std::function<void(std::string)> done) {
    if (monitor.empty() || monitor.native().size() >= sizeof(sockaddr_un::sun_path))
        return asio::post(io, [done = std::move(done)] { done(""); });
    std::make_shared<FieldRead>(io, std::move(done))->Start(monitor, patience);
}

}  // namespace board
