#pragma once
#include <array>
#include <cstdint>

// Where each of COM1-COM8 is: base address, IRQ and interrupt vector. COM3 and
// COM4 differ between AT and PS/2 Micro Channel machines.
namespace comm::uart {

struct UartAddress {
    uint16_t base = 0;
    uint8_t irq = 0;
    uint8_t vector = 0;
};

inline constexpr int kComCount = 8;

enum class Com34Mode : uint8_t {
    Ps2 = 0,          // use the PS/2 values for COM3/COM4
    At = 1,           // use the AT values
    Detect = 2,       // decide by IsMicroChannel at each open
    LeaveAlone = 3,   // the table was set by SetPortResources
};

// Back to the built-in table and Com34Mode::Detect.
void ResetAddressTable();
UartAddress& AddressOf(uint8_t comIndex);  // 0..7
Com34Mode CurrentCom34Mode();
void SetCom34Mode(Com34Mode mode);
// For COM3/COM4, copies the PS/2 or AT entry into the table as the mode says.
void ApplyCom34Mode(uint8_t comIndex);

bool IsMicroChannel();

// Slot 28: changes the table for later opens; 0 keeps (or, for the vector,
// derives) a value.
void SetPortResources(uint8_t comIndex, uint16_t baseAddress, uint8_t irq, uint8_t vector);

}  // namespace comm::uart
