#pragma once
#include <cstdint>

// The sysop and the caller typing into one stream, each in a colour of their own.
namespace door {

// Between the CHATSTART and CHATEND display files, until either side's Esc,
// which is left in key. Hot keys and the watchdog stay live.
void Chat(uint8_t& key);

}  // namespace door
