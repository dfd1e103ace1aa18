#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "board/StatusProtocol.h"

// `varnoll-board status`: the running board's nodes in this terminal, asked
// for on its control socket, which it finds in the board's home as the
// board itself takes it from its options. varnoll-attach asks the same way.
namespace board {

// Exit statuses: 0 the nodes listed, 1 no board answered (none runs in that
// home, or it refused), 2 the options do not name a home.
inline constexpr int kStatusListed = 0;
inline constexpr int kStatusNoBoard = 1;
inline constexpr int kStatusBadArguments = 2;

struct StatusQuery {
    std::optional<BoardStatus> status;
    std::string error;  // one line for the sysop
    int exitStatus = kStatusListed;
};

// Asks the board whose home the board's options name (--home, --door, --config).
StatusQuery AskBoard(const std::vector<std::string>& arguments);

// The busy nodes as a table at most `columns` wide (0: no limit), then a
// summary line (alone when no node is busy); every text escaped for the terminal.
std::string StatusTable(const BoardStatus& status, int columns);

// The whole command: the table on standard output, or one line on standard
// error; its exit status.
int RunStatusCommand(const std::vector<std::string>& arguments);
// The terminal's width when standard output is one; 0 otherwise.
int OutputColumns();

}  // namespace board
