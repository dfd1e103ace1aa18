// varnoll-board: a small multi-node board that takes telnet callers (and, with
// --web, callers from a browser) and runs the door for each of them on its own node.
#include <cstdio>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "board/Board.h"
#include "board/BoardOptions.h"
#include "board/CallLog.h"

namespace {

constexpr int kBadArgumentsStatus = 2;
constexpr int kCannotStartStatus = 1;

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments[0] == "--help") {
        std::fputs(board::BoardUsage(), stdout);
        return 0;
    }
    if (arguments.empty()) {
        std::fputs(board::BoardUsage(), stderr);
        return kBadArgumentsStatus;
    }
    board::BoardOptionsResult parsed = board::ParseBoardOptions(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "varnoll-board: %s\n", parsed.error.c_str());
        return kBadArgumentsStatus;
    }
    const board::BoardOptions& options = *parsed.options;
    boost::asio::io_context io;
    board::CallLog log;
    board::Board board(io, options, log);
    if (std::string fault = board.Start(); !fault.empty()) {
        std::fprintf(stderr, "varnoll-board: %s\n", fault.c_str());
        return kCannotStartStatus;
    }
    io.run();
    return 0;
}
