#pragma once
#include <cstdint>

// int 16h, the BIOS keyboard services: 00h wait for a key, 01h look at the next
// key, 02h shift flags.
namespace pc::bios {

inline constexpr uint8_t kKeyboardVector = 0x16;

// Empties the buffer and points int 16h here.
void InstallKeyboardBios();

}  // namespace pc::bios
