#include "host/line/HostStream.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace host::line {
namespace {

// After poll() says writable, a pipe or terminal takes at least this much
// without blocking, even on a descriptor we must not make non-blocking.
constexpr size_t kSafeWrite = 512;

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

bool Writable(int descriptor) {
    pollfd wait{descriptor, POLLOUT, 0};
    return ::poll(&wait, 1, 0) == 1 && (wait.revents & (POLLOUT | POLLHUP | POLLERR));
}

}  // namespace

HostStream::~HostStream() = default;

ReadResult HostStream::Read(size_t most, std::string& bytes) {
    // Read into a buffer of our own: growing the string first would clear
    // `most` bytes at every look, and nearly every look finds nothing.
    char buffer[kReadChunk];
    ssize_t got = ::read(read_, buffer, std::min(most, sizeof buffer));
    if (got > 0) bytes.append(buffer, size_t(got));
    if (got < 0 && WouldBlock(errno)) return ReadResult::Nothing;
    // End of stream, or the host side went away (a pty's EIO).
    return got > 0 ? ReadResult::Data : ReadResult::Ended;
}

WriteResult HostStream::Write(std::string_view bytes, size_t& wrote) {
    wrote = 0;
    if (!Writable(write_)) return WriteResult::Blocked;
    ssize_t put = ::write(write_, bytes.data(), std::min(bytes.size(), kSafeWrite));
    if (put < 0 && WouldBlock(errno)) return WriteResult::Blocked;
    if (put <= 0) return WriteResult::Gone;
    wrote = size_t(put);
    return WriteResult::Wrote;
}

void HostStream::Close() {
    if (closed_) return;
    closed_ = true;
    CloseDescriptors();
}

void HostStream::CloseDescriptors() {
    if (write_ != read_ && write_ >= 0) ::close(write_);
    if (read_ >= 0) ::close(read_);
    read_ = write_ = -1;
}

}  // namespace host::line
