#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/devices/Line.h"

// A byte from the caller on its way to the UART, with what the wire said
// about it (received:: marks: parity, framing, break).
namespace host::line {

struct ReceivedByte {
    uint8_t byte = 0;
    uint8_t marks = 0;
    bool operator==(const ReceivedByte&) const = default;
};
using ReceivedBytes = std::vector<ReceivedByte>;

inline void AppendUnmarked(ReceivedBytes& to, std::string_view bytes) {
    for (char c : bytes) to.push_back({uint8_t(c), 0});
}

}  // namespace host::line
