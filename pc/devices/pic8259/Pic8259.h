#pragma once
#include <cstdint>

// The AT's two cascaded 8259A interrupt controllers: the master at 20h/21h
// serving IRQ 0-7, the slave at A0h/A1h serving IRQ 8-15 through the master's
// input 2.
namespace pc::pic {

inline constexpr uint16_t kMasterCommandPort = 0x20;
inline constexpr uint16_t kMasterDataPort = 0x21;
inline constexpr uint16_t kSlaveCommandPort = 0xA0;
inline constexpr uint16_t kSlaveDataPort = 0xA1;

// Command port: ICW1 has bit 4 set; otherwise bit 3 tells OCW3 from OCW2.
inline constexpr uint8_t kIcw1 = 0x10;
inline constexpr uint8_t kIcw1NeedsIcw4 = 0x01;
inline constexpr uint8_t kIcw1Single = 0x02;
inline constexpr uint8_t kIcw1LevelTriggered = 0x08;
inline constexpr uint8_t kOcw3 = 0x08;
inline constexpr uint8_t kOcw3ReadRegister = 0x02;  // with bit 0: 1 = ISR, 0 = IRR
inline constexpr uint8_t kOcw3ReadIsr = 0x01;
inline constexpr uint8_t kOcw3Poll = 0x04;           // the next command-port read is the poll word
inline constexpr uint8_t kOcw3SetSpecialMask = 0x20; // with kOcw3SpecialMaskChange: 1 = on, 0 = off
inline constexpr uint8_t kOcw3SpecialMaskChange = 0x40;
inline constexpr uint8_t kPollRequest = 0x80;        // poll word: an interrupt was pending; bits 2-0 its level
inline constexpr uint8_t kIcw4AutoEoi = 0x02;

// OCW2 commands in bits 7-5.
inline constexpr uint8_t kOcw2NonSpecificEoi = 0x20;
inline constexpr uint8_t kOcw2SpecificEoi = 0x60;
inline constexpr uint8_t kOcw2RotateNonSpecificEoi = 0xA0;
inline constexpr uint8_t kOcw2RotateSpecificEoi = 0xE0;
inline constexpr uint8_t kOcw2SetPriority = 0xC0;
inline constexpr uint8_t kOcw2RotateAutoEoiSet = 0x80;
inline constexpr uint8_t kOcw2RotateAutoEoiClear = 0x00;

inline constexpr uint8_t kCascadeInput = 2;
inline constexpr uint8_t kMasterVectorBase = 0x08;
inline constexpr uint8_t kSlaveVectorBase = 0x70;

// Claims the four ports, attaches the controllers to the CPU and leaves them
// as at power-on: unprogrammed, everything masked.
void InstallInterruptControllers();
// What the BIOS writes at power-on: ICW1-ICW4 with vector bases 08h and 70h,
// the slave on master input 2, every line masked except the timer, the
// keyboard and the cascade.
void ProgramAsBios();

// A device's interrupt output (IRQ 0-15). Requests are taken on the rising
// edge; an output that stays high raises no second request.
void SetIrqLevel(unsigned irq, bool level);

}  // namespace pc::pic
