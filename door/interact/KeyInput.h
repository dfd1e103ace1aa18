#pragma once
#include <cstdint>

// Keys from the sysop's keyboard and the caller's terminal at once. Every wait
// for a key is the kit's heartbeat: carrier, hot keys, time slice, watchdog.
namespace door {

// One local key as a kit key code; blocks until there is one.
uint8_t ReadLocalKey();
// One received character as it came; a read error empties the receive buffer.
uint8_t ReadRemoteKey();
// A key is waiting on either side (the port only when not local); consumes nothing.
bool KeyWaiting();
// The next key, never 0. May end the program instead (carrier, time, inactivity).
uint8_t WaitKey();
// The key reader for everyone else: the caller's cursor sequences become kit
// codes, and the local keyboard's type-ahead is thrown away after every key.
uint8_t GetKey();

// Whether the key that ended the last wait came from the caller.
bool LastKeyRemote();
void ResetKeyInput();

}  // namespace door
