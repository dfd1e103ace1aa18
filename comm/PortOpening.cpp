#include "comm/PortOpening.h"

#include "comm/CommStatus.h"

namespace comm {

void OpenWithLine(const DriverOpening& driver, PortRecord*& port, uint8_t comIndex, uint32_t baud, Parity parity,
                  uint8_t dataBits, uint8_t stopBits, uint16_t inputSize, uint16_t outputSize, uint16_t options) {
    driver.openAsIs(port, comIndex, inputSize, outputSize);
    if (!port) return;
    driver.setLine(*port, baud, parity, dataBits, stopBits);
    if (GetCommStatus() != kSuccess) {
        uint16_t failure = GetCommStatus();
        driver.giveBack(port);
        SetCommStatus(failure);
        return;
    }
    port->options = uint16_t((options & ~kOptionSlaveController) | (port->options & kOptionSlaveController));
}

}  // namespace comm
