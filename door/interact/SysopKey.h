#pragma once
#include <cstdint>

// The sysop's hot keys: every local key a key wait reads is offered here first.
namespace door {

// True when the key was a hot key and has been acted on; the wait then starts
// over. A hot key may change the key it was given, or end the program.
bool SysopKey(uint8_t& key);
void ResetSysopKeys();

}  // namespace door
