#pragma once
#include <string>

// The sysop's terminal as the stand-in PC's screen, keyboard and speaker:
// video memory drawn with ncursesw, host keys decoded into the BIOS keyboard
// buffer, the speaker as the terminal bell. Runs on the machine's one thread:
// it draws at check points (at most every 10 ms) and whenever the machine idles.
namespace host {

// Takes the terminal on standard input and output; bell: whether the PC's
// speaker rings the terminal's bell. An empty string, or one line saying why
// the terminal cannot be used.
std::string OpenTerminal(bool bell);
// Gives the terminal back with its modes restored; the PC's last picture is
// left on it.
void CloseTerminal();
// Hands the terminal to a child process and takes it back afterwards.
void SuspendTerminal();
void ResumeTerminal();
bool TerminalOpen();
// From a signal handler that is about to end the process: modes and screen
// back as they were, with async-signal-safe calls only.
void RestoreTerminalFromSignal();

}  // namespace host
