#pragma once
#include <cstdint>

#include "pc/machine/FarPtr.h"
#include "pc/machine/MachineModel.h"

// The stand-in PC's FOSSIL driver (revision 5) on int 14h, for COM1-COM8 as
// FOSSIL ports 0-7: functions 00h-0Fh, 1Ah and 1Bh. Functions that wait (01h,
// 02h, 08h, 0Eh) sleep in the machine's idle wait with interrupts enabled, as
// a FOSSIL does STI before its wait loops.
namespace pc::fossil {

inline constexpr uint8_t kSerialVector = 0x14;
inline constexpr uint16_t kSignature = 0x1954;
inline constexpr uint8_t kRevision = 5;
inline constexpr uint8_t kHighestFunction = 0x1B;
// Where the handler sits: the signature word is at offset 6 of the entry, the
// highest function number at offset 8, as the revision 5 interface asks.
inline constexpr FarPtr kEntry{0xF000, 0x0800};
inline constexpr uint16_t kSignatureOffset = 6;
inline constexpr uint16_t kHighestFunctionOffset = 8;
inline constexpr uint16_t kIdentificationOffset = 0x10;
inline constexpr char kIdentification[] = "Varnoll stand-in FOSSIL, revision 5";

// Function 1Bh's block.
inline constexpr uint16_t kInfoSize = 19;
namespace info {
inline constexpr uint16_t kStructureSize = 0x00;  // word
inline constexpr uint16_t kSpecRevision = 0x02;
inline constexpr uint16_t kDriverRevision = 0x03;
inline constexpr uint16_t kIdentification = 0x04;  // far pointer
inline constexpr uint16_t kInputSize = 0x08;       // word
inline constexpr uint16_t kInputFree = 0x0A;
inline constexpr uint16_t kOutputSize = 0x0C;
inline constexpr uint16_t kOutputFree = 0x0E;
inline constexpr uint16_t kScreenWidth = 0x10;     // byte
inline constexpr uint16_t kScreenHeight = 0x11;
inline constexpr uint16_t kBaud = 0x12;            // the 00h pattern
}  // namespace info

// The receive and send rings, per port, in bytes.
inline constexpr uint16_t kDefaultBufferBytes = 4096;
inline constexpr uint16_t kSmallestBufferBytes = 64;

struct FossilOptions {
    bool on = false;
    uint16_t receiveBytes = kDefaultBufferBytes;
    uint16_t sendBytes = kDefaultBufferBytes;
};

// With the FOSSIL on, points int 14h at it; off, int 14h keeps the machine's
// default, which returns with every register as it was.
void InstallFossil(const FossilOptions& options, MachineModel model);

}  // namespace pc::fossil
