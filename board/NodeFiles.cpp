#include "board/NodeFiles.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <vector>

extern char** environ;

namespace board {
namespace {

// The start-up defaults of the door kit's pipe and chat colours (PC colours
// 7, 9, 15, 1 and 14, 11), so a written board file keeps them.
constexpr const char* kPipeColours[] = {"\\e[0;37m", "\\e[0;1;34m", "\\e[0;1;37m", "\\e[0;34m"};
constexpr const char* kChatColourSysop = "\\e[0;1;33m";
constexpr const char* kChatColourCaller = "\\e[0;1;36m";
constexpr int kBaudRate = 38400;  // what the line's UART is left at
constexpr size_t kUserNameRoom = 30;  // the door information record's name field

std::vector<std::string> ToolArguments(const std::filesystem::path& tool, const std::filesystem::path& home,
                                       const NodeCaller& caller) {
    std::vector<std::string> arguments{
        tool.string(),
        "write",
        "--node",
        std::to_string(caller.fileDigit),
        "--dir",
        home.string(),
        "UserName=" + caller.user,
        "MinutesLeft=" + std::to_string(caller.minutes),
        "SecurityLevel=" + std::to_string(caller.level),
        "NodeNumber=" + std::to_string(caller.node),
        "AnsiGraphics=1",
        "LocalLogin=0",
        "ComPort=1",
        "CommType=0",
        "BaudRate=" + std::to_string(kBaudRate),
        "BoardName=Varnoll Board",
        std::string("ChatColourSysop=") + kChatColourSysop,
        std::string("ChatColourCaller=") + kChatColourCaller,
    };
    for (size_t i = 0; i < std::size(kPipeColours); ++i)
        arguments.push_back("PipeColour" + std::to_string(i + 1) + "=" + kPipeColours[i]);
    if (caller.pageLength > 0) arguments.push_back("PageLength=" + std::to_string(caller.pageLength));
    return arguments;
}

}  // namespace

// The node's home holds the caller's record and the door's monitor socket.
std::string MakePrivateHome(const std::filesystem::path& home) {
    std::error_code error;
    std::filesystem::path made;
    for (const std::filesystem::path& part : home) {
        made /= part;
        if (std::filesystem::is_directory(made, error)) continue;
        if (!std::filesystem::create_directory(made, error) && error) break;
        std::filesystem::permissions(made, std::filesystem::perms::owner_all, error);
    }
    if (!error) std::filesystem::permissions(home, std::filesystem::perms::owner_all, error);
    return error ? "cannot make " + home.string() + ": " + error.message() : "";
}

bool UsableUserName(std::string_view name) {
    if (name.empty() || name.size() > kUserNameRoom) return false;
    bool printable = std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c <= '~'; });
    return printable && name.find_first_not_of(' ') != std::string_view::npos;
}

std::string WriteNodeFiles(const std::filesystem::path& tool, const std::filesystem::path& home,
                           const NodeCaller& caller) {
    if (std::string fault = MakePrivateHome(home); !fault.empty()) return fault;
    std::error_code error;
    std::string digit = std::to_string(caller.fileDigit);
    std::filesystem::remove(home / ("PCEDOOR.DA" + digit), error);
    std::filesystem::remove(home / ("EXPRESS.CF" + digit), error);

    std::vector<std::string> arguments = ToolArguments(tool, home, caller);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return "cannot run " + tool.string();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the node files for " + home.string() + " failed";
    return "";
}

}  // namespace board
