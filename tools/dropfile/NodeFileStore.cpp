#include "tools/dropfile/NodeFileStore.h"

#include <fcntl.h>
#include <unistd.h>

#include "support/ansi/AnsiColours.h"

namespace tools {

void CreatePrivate(const std::filesystem::path& path) {
    if (int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); created >= 0) ::close(created);
}

NodeFilePaths NodeFilesIn(const std::filesystem::path& home, int digit) {
    std::string n = std::to_string(digit);
    return {home / ("PCEDOOR.DA" + n), home / ("EXPRESS.CF" + n)};
}

void SetDefaultColours(door::BoardConfig& board) {
    using namespace door;
    constexpr uint8_t kPipeDefaults[] = {7, 9, 15, 1};
    constexpr uint8_t kChatSysop = 14, kChatCaller = 11;
    auto foreground = [](uint8_t colour) { return support::ansi::AnsiForeground(colour) + "m"; };
    for (size_t i = 0; i < boardconfig::kPipeColours.size(); ++i)
        board.Set(boardconfig::kPipeColours[i], foreground(kPipeDefaults[i]));
    board.Set(boardconfig::kChatColourSysop, foreground(kChatSysop));
    board.Set(boardconfig::kChatColourCaller, foreground(kChatCaller));
}

}  // namespace tools
