#pragma once
#include <cstdint>

// Port 80h, where the BIOS writes its power-on self-test codes and nothing
// listens afterwards. Programs write it as an I/O delay: the write holds the
// bus for a fixed time whatever the processor's speed, so a loop of such
// writes lasts as long on any machine. Here each write stands for
// kIoDelayUs of machine time, which the host sleeps through.
namespace pc::diagnostic {

inline constexpr uint16_t kDiagnosticPort = 0x80;
inline constexpr uint64_t kIoDelayUs = 40;

// Claims the port.
void InstallDiagnosticPort();

}  // namespace pc::diagnostic
