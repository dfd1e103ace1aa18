/*
 * Keeps a bounded list of calls, dropping the oldest, and reads the error level back out of a
 * call's ending.
 */
#include "board/sysop/RecentCalls.h"

#include <charconv>
#include <string_view>

namespace board::sysop {

void RecentCalls::Add(const CallRecord& call) {
    calls_.push_front(call);
    if (calls_.size() > most_) calls_.pop_back();
}

std::optional<int> ErrorLevelOf(const CallRecord& call) {
    constexpr std::string_view kLevel = "error level ";
    std::string_view ending = call.ending;
    if (!ending.starts_with(kLevel)) return std::nullopt;
    ending.remove_prefix(kLevel.size());
    int level = 0;
    auto [end, error] = std::from_chars(ending.data(), ending.data() + ending.size(), level);
    // The number must fill the rest of the text: "error level 3" gives 3, "error level 3x" none.
    if (error != std::errc() || end != ending.data() + ending.size()) return std::nullopt;
    return level;
}

}  // namespace board::sysop
