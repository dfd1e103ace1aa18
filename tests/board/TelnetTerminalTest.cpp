// Debian's telnet in tmux tells the board its terminal type and window: the
// node files' page length, the board's log, and the door's line set for it.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/TmuxWindows.h"

namespace {

// The options after the call's descriptor in the door's PC_COM1 ("telnet:fd:N,utf8").
std::string DoorLineOptions(pid_t door) {
    std::string line = RunningBoard::DoorSetting(door, "PC_COM1");
    size_t options = line.find_first_not_of("0123456789", line.find(":fd:") + 4);
    return options == std::string::npos ? "" : line.substr(options);
}

TEST(TelnetTerminal, DebiansTelnetTellsTheBoardItsTerminalAndWindow) {
    if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    if (!TmuxWindows::Installed() || Shell("command -v telnet").empty()) GTEST_SKIP() << "tmux or telnet is not installed";
    struct Case {
        const char* term;
        const char* logged;
        const char* options;  // the door's line
    };
    const Case cases[] = {
        {"xterm-256color", "XTERM-256COLOR 80x25", ",utf8"},
        {"linux", "LINUX 80x25", ",utf8=auto"},
        {"ansi", "ANSI 80x25", ""},
    };
    for (const Case& test : cases) {
        RunningBoard board;
        ASSERT_TRUE(board.Start(1));
        TmuxWindows tmux("varnoll-telnet-terminal");
        tmux.Open(0, std::string("TERM=") + test.term + " telnet 127.0.0.1 " + std::to_string(board.Port()));
        tmux.WaitFor(0, "HBD: [");
        std::vector<pid_t> doors = board.Doors();
        ASSERT_EQ(doors.size(), 1u) << test.term;
        EXPECT_EQ(DoorLineOptions(doors[0]), test.options) << test.term;
        std::string shown = Shell(VARNOLL_BINARY_DIR "/tools/nodefile show --node 1 --dir " + Quote(board.NodeHome(1).string()));
        EXPECT_NE(shown.find("PageLength=25"), std::string::npos) << test.term << ":\n" << shown;
        tmux.KillServer();
        std::string ended = board.LineWith("node 1 ");
        EXPECT_NE(ended.find(test.logged), std::string::npos) << ended;
    }
}

}  // namespace
