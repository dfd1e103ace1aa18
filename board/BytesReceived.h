#pragma once
#include <cstdint>

namespace board {

// Bytes the peer has sent on a TCP connection so far, whoever has read them;
// 0 too when the socket cannot say (it is no TCP socket).
uint64_t BytesReceived(int descriptor);

}  // namespace board
