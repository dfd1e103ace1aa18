#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// Outside text as a message shows it: control bytes as \xHH and a long text
// cut with "...", so a stray ESC in a file cannot play tricks on the sysop's
// terminal and a message stays one line.
std::string ShownText(std::string_view text, size_t longest);

// The longest fault line shown to the sysop.
inline constexpr size_t kLongestFault = 200;

}  // namespace pc
