#pragma once

// The door's one way out: every termination runs the exit procedure, which
// writes the caller's record back, reports a trapped run-time error, closes the
// port and gives the local screen back as it was found.
namespace door {

void DoorExitProcedure();

// The sysop's hang-up, time-limit expiry and inactivity: unless local the modem
// hangs up, then the door ends with error level 0.
[[noreturn]] void HangUpAndExit();

// The host asked the process to stop (a signal to it): the call ends as the
// sysop's hang-up ends it, or, when the caller is found gone as well, as a lost
// carrier does. Every wait looks at it; one that holds work not yet
// kept (an application while the log is held) cuts itself short instead, asking
// StopRequested, and keeps the work first.
void EndOnStopRequest();
bool StopRequested();

}  // namespace door
