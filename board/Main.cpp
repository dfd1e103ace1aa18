// varnoll-board: a small multi-node board that takes telnet callers (and, with
// --web, callers from a browser) and runs the door for each of them on its own node.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "board/Board.h"
#include "board/BoardOptions.h"
#include "board/CallLog.h"
#include "board/DenyList.h"
#include "board/ServiceManager.h"
#include "board/sysop/PasswordCommand.h"

namespace {

constexpr int kBadArgumentsStatus = 2;
constexpr int kCannotStartStatus = 1;

// One line on standard error, an error to the journal when that is where it goes.
void Fault(const std::string& text) {
    const char* priority = board::IsJournalStream(STDERR_FILENO) ? "<3>" : "";
    std::fprintf(stderr, "%svarnoll-board: %s\n", priority, text.c_str());
}

// What the start would check before it listens: the settings, then the deny list.
int Check(const board::BoardOptions& options) {
    if (!options.denyFile.empty())
        if (board::DenyList::Read read = board::DenyList::Load(options.denyFile.string()); !read.list) {
            Fault("--deny " + read.error);
            return kBadArgumentsStatus;
        }
    std::printf("varnoll-board: the settings are good\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments[0] == "--help") {
        std::fputs(board::BoardUsage(), stdout);
        return 0;
    }
    if (!arguments.empty() && arguments[0] == "passwd")
        return board::sysop::RunPasswordCommand({arguments.begin() + 1, arguments.end()});
    board::PassedSockets passed = board::TakePassedSockets();
    if (arguments.empty() && passed.byName.empty()) {
        std::fputs(board::BoardUsage(), stderr);
        return kBadArgumentsStatus;
    }
    if (!passed.error.empty()) {
        Fault(passed.error);
        return kBadArgumentsStatus;
    }
    auto read = [arguments, names = passed.Names()] { return board::ParseBoardOptions(arguments, names); };
    board::BoardOptionsResult parsed = read();
    if (!parsed.options) {
        Fault(parsed.error);
        return kBadArgumentsStatus;
    }
    const board::BoardOptions& options = *parsed.options;
    if (options.checkOnly) return Check(options);
    boost::asio::io_context io;
    board::CallLog log;
    board::Board board(io, options, log, std::move(passed), {read, parsed.settings});
    if (std::string fault = board.Start(); !fault.empty()) {
        Fault(fault);
        return kCannotStartStatus;
    }
    io.run();
    return 0;
}
