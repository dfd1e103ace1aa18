#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The ways a host read can cut a stream: whole, in two at every byte, and
// one byte at a time. FEED is called with each piece of one way in order;
// START before each way, NAME saying which it is.
inline void ForEverySplit(std::string_view input, const std::function<void(const std::string& name)>& start,
                          const std::function<void(std::string_view piece)>& feed) {
    start("whole");
    feed(input);
    for (size_t at = 1; at < input.size(); ++at) {
        start("split at " + std::to_string(at));
        feed(input.substr(0, at));
        feed(input.substr(at));
    }
    start("byte by byte");
    for (size_t at = 0; at < input.size(); ++at) feed(input.substr(at, 1));
}
