#pragma once
#include <string>
#include <vector>

// `varnoll-board passwd [--home DIR | --door DIR | --config FILE]`: the
// sysop's password asked for twice on the terminal without echo (or read as
// two lines from standard input that is no terminal), an empty one or two
// that differ refused, and its hash written to the board's home, which the
// options name as the board reads them: --home, else the door folder's
// nodes/, from the flags or the configuration file. Returns the exit status.
namespace board::sysop {

int RunPasswordCommand(const std::vector<std::string>& arguments);

}  // namespace board::sysop
