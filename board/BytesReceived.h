#pragma once
#include <cstdint>

namespace board {

// Bytes the peer has sent on a TCP connection so far, whoever has read them;
// 0 too when the socket cannot say (it is no TCP socket).
uint64_t BytesReceived(int descriptor);
// Bytes sent on it that the peer has acknowledged, whoever wrote them; 0 as above.
uint64_t BytesAcked(int descriptor);

}  // namespace board
