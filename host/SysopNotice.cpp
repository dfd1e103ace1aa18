/*
 * Writes the notice to standard error, suspending an open terminal around it when standard error
 * is a terminal too.
 */
#include "host/SysopNotice.h"

#include <unistd.h>

#include <cstdio>

#include "host/terminal/Terminal.h"

namespace host {

void TellSysop(const std::string& line) {
    bool underThePicture = TerminalOpen() && isatty(STDERR_FILENO);
    if (underThePicture) SuspendTerminal();
    std::fprintf(stderr, "pc: %s\n", line.c_str());
    if (underThePicture) ResumeTerminal();
}

}  // namespace host
