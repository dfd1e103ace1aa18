#pragma once
#include <cstdint>

#include "comm/PortRecord.h"

// An open with line settings as every driver makes it: the port opened as it
// is, its line set, then the caller's options taken (the internal controller
// bit stays as the open found it). A line that cannot be set gives the port
// back through the driver's own undo, the failure's status kept.
namespace comm {

struct DriverOpening {
    void (*openAsIs)(PortRecord*& port, uint8_t comIndex, uint16_t inputSize, uint16_t outputSize);
    void (*setLine)(PortRecord& port, uint32_t baud, Parity parity, uint8_t dataBits, uint8_t stopBits);
    void (*giveBack)(PortRecord*& port);
};

// port: the opened record, or none when the open or the line failed.
void OpenWithLine(const DriverOpening& driver, PortRecord*& port, uint8_t comIndex, uint32_t baud, Parity parity,
                  uint8_t dataBits, uint8_t stopBits, uint16_t inputSize, uint16_t outputSize, uint16_t options);

}  // namespace comm
