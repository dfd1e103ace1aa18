#pragma once

// The signals that end the process at once (SIGQUIT, SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT). While anything holds them, each gives back first what the
// program changed in streams other processes share, then ends the process as
// its default action would. The sysop's terminal and a caller on standard
// input and output hold them; the first hold installs the handlers, the last
// release puts the previous actions back.
namespace host {

void HoldFatalSignals();
void ReleaseFatalSignals();

// The sysop's terminal (modes, screen) and standard input's and output's
// flags and terminal modes back as the program found them. Only
// async-signal-safe calls: for a signal about to end the process.
void GiveBackStreamsFromSignal();

}  // namespace host
