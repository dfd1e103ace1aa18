#pragma once
#include <cstdint>
#include <string>

#include "comm/PortRecord.h"
#include "pc/machine/FarPtr.h"

// The modem on the open port, as a 654-byte record on the run-time heap. The
// kit uses it only to hang up by dropping DTR; the record also carries what a
// Hayes command exchange would need (this program sends no modem commands).
namespace comm {

inline constexpr uint16_t kModemRecordSize = 654;

// Field offsets in the record.
namespace modem {
inline constexpr uint16_t kPort = 0;              // word: the port's PortTable position (4 bytes kept)
inline constexpr uint16_t kCommandText = 4;       // string[255]: length byte, then the text
inline constexpr uint16_t kResponseText = 260;    // string[255]
inline constexpr uint16_t kWaitForResponse = 516;
inline constexpr uint16_t kLineEnd = 517;
inline constexpr uint16_t kLineFeed = 518;
inline constexpr uint16_t kSpeedSeparator = 519;
inline constexpr uint16_t kShortTimeOut = 520;    // dword, ticks
inline constexpr uint16_t kLongTimeOut = 524;     // dword, ticks
inline constexpr uint16_t kPreCommandWait = 528;  // dword, ticks
inline constexpr uint16_t kPrefix = 532;          // string[10]
inline constexpr uint16_t kTerminator = 543;
inline constexpr uint16_t kResultCode = 544;      // word
inline constexpr uint16_t kConnectSpeed = 546;    // string[89]
inline constexpr uint16_t kCommandTable = 636;    // far pointer, then its size (word)
inline constexpr uint16_t kResponseTable = 642;
inline constexpr uint16_t kNumericTable = 648;

inline constexpr uint16_t kCommandTableSize = 110;
inline constexpr uint16_t kResponseTableSize = 120;
inline constexpr uint16_t kNumericTableSize = 60;
}  // namespace modem

// How long DTR stays low for a hang-up.
inline constexpr int32_t kHangUpPauseTicks = 8;

struct ModemRecord {
    pc::FarPtr block;  // null: none
    bool IsNone() const { return block.IsNull(); }
};

// Power-on: the built-in tables are placed again on first use.
void ResetModemControl();
// On failure (no memory) reports 8 on the port and leaves the modem none.
void CreateModemRecord(ModemRecord& modem, PortRecord& port);
// Accepts none; the modem is none afterwards.
void FreeModemRecord(ModemRecord& modem);
// DTR off, the hang-up pause, DTR on again; RTS keeps its level. A modem whose
// port has been closed is left alone.
void HangUpModem(ModemRecord& modem);

std::string ModemText(const ModemRecord& modem, uint16_t offset);

}  // namespace comm
