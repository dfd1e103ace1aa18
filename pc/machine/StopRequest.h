#pragma once

// The host's request that the program end as a sysop's hang-up would end it:
// the process was told to stop (SIGTERM, SIGHUP, SIGINT). The host sets it,
// possibly from a signal handler; the program looks at it while it waits.
namespace pc {

void RequestStop();
bool StopRequested();
void ClearStopRequest();

}  // namespace pc
