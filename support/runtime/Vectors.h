#pragma once

// The run-time's interrupt vectors: 00h, 02h, 1Bh, 21h, 23h, 24h, 34h-3Fh and
// 75h as they were when the program started. Exchanging swaps their current
// values with the saved ones, so a child runs with DOS's own handlers and the
// program gets its handlers back afterwards.
namespace support::runtime {

void SaveStartVectors();
void SwapVectors();

}  // namespace support::runtime
