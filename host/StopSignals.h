#pragma once

// SIGTERM, SIGHUP and SIGINT ask the program to end the way a sysop's hang-up
// does (the PC's stop request), so the node files are written back and the
// last picture stays. A second signal of the same kind ends the process at
// once, with the terminal and the standard streams given back first.
namespace host {

void InstallStopSignals();
void RemoveStopSignals();

}  // namespace host
