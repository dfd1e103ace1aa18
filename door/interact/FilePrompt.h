#pragma once

// The sysop names a file on the status rows, and both screens are shown it.
namespace door {

// Reads the name from the local keyboard alone: the caller's side and the
// watchdog rest while the sysop types. Esc or a name that is no file shows nothing.
void ShowFileNamedBySysop();

}  // namespace door
