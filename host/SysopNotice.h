#pragma once
#include <string>

namespace host {

// One line for the sysop on standard error, in the PC's voice ("pc: LINE"),
// as its faults are. While the sysop's terminal shows the PC's screen on the
// same terminal, the line goes under the picture, on the terminal's own
// screen, where it is still there when the door ends; the picture stays whole.
void TellSysop(const std::string& line);

}  // namespace host
