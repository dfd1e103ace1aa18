#include "board/BytesReceived.h"

// The kernel's own tcp_info: the C library's lacks the byte counts.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace board {

namespace {

tcp_info Counts(int descriptor) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return tcp_info{};
    return info;
}

}  // namespace

uint64_t BytesReceived(int descriptor) { return Counts(descriptor).tcpi_bytes_received; }

uint64_t BytesAcked(int descriptor) { return Counts(descriptor).tcpi_bytes_acked; }

}  // namespace board
