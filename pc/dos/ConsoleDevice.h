#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// CON on the PC's own keyboard and screen, as DOS's console driver does it with
// the BIOS: output through int 10h teletype, input as an edited line from
// int 16h, echoed, ending in CR LF.
namespace pc::dos {

// Points CON (see Files.h) at the BIOS.
void UseBiosConsole();
// A line typed on the keyboard, handed out in pieces as large as asked for.
size_t ReadConsoleLine(std::span<uint8_t> into);
void WriteConsoleTeletype(std::span<const uint8_t> from);

}  // namespace pc::dos
