// libFuzzer target: the telnet parser never crashes, never answers more than
// it was sent, and gives the same result whole and split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/line/TelnetParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace pc::line;
    std::string_view input(reinterpret_cast<const char*>(bytes), size);
    TelnetState whole, split;
    TelnetGreeting(whole);
    TelnetGreeting(split);
    std::string wholeData, wholeReplies, splitData, splitReplies;
    TelnetReceive(whole, input, wholeData, wholeReplies);
    size_t cut = size ? bytes[0] % (size + 1) : 0;
    TelnetReceive(split, input.substr(0, cut), splitData, splitReplies);
    TelnetReceive(split, input.substr(cut), splitData, splitReplies);
    // Every reply answers one three-byte command of the input.
    if (wholeData != splitData || wholeReplies != splitReplies || wholeReplies.size() > size) std::abort();
    return 0;
}
