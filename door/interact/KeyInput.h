#pragma once
#include <cstdint>

// Keys from the sysop's keyboard and the caller's terminal at once. Every wait
// for a key is the kit's heartbeat: carrier, hot keys, time slice, watchdog.
namespace door {

// A key the keyboard or terminal made that stands for no character: a cursor,
// editing or function key, an Alt letter.
enum class KeyKind { Character, Extended };

// One local key as a kit key code; blocks until there is one.
uint8_t ReadLocalKey();
// One received character as it came; a read error empties the receive buffer.
uint8_t ReadRemoteKey();
// A key is waiting on either side (the port only when not local); consumes nothing.
bool KeyWaiting();
// The next key, never 0. May end the program instead (carrier, time, inactivity).
uint8_t WaitKey();
// The key reader for everyone else: the caller's cursor and editing sequences
// become kit codes (one that names no key is dropped whole), the caller's DEL
// is Backspace, and the local keyboard's type-ahead is thrown away after every key.
uint8_t GetKey();
// What the key GetKey returned last stands for.
KeyKind LastKeyKind();

// Whether the key that ended the last wait came from the caller.
bool LastKeyRemote();
void ResetKeyInput();

}  // namespace door
