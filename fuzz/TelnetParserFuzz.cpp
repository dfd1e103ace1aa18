// libFuzzer target: the telnet parser never crashes, never answers more than
// it was sent, and gives the same result whole and split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/line/TelnetProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace host::line;
    std::string_view input(reinterpret_cast<const char*>(bytes), size);
    TelnetProtocol whole, split;
    whole.Greeting();
    split.Greeting();
    ReceivedBytes wholeData, splitData;
    std::string wholeReplies, splitReplies;
    whole.Receive(input, wholeData, wholeReplies);
    size_t cut = size ? bytes[0] % (size + 1) : 0;
    split.Receive(input.substr(0, cut), splitData, splitReplies);
    split.Receive(input.substr(cut), splitData, splitReplies);
    // Every reply answers one three-byte command of the input.
    if (wholeData != splitData || wholeReplies != splitReplies || wholeReplies.size() > size) std::abort();
    return 0;
}
