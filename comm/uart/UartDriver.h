#pragma once
#include <cstdint>

#include "comm/PortOperations.h"
#include "comm/PortRecord.h"

// The UART driver: programs an 8250/16450/16550 directly and serves its
// interrupt. Its operations fill the port operation table; the kit calls the
// detection routines (UartDetect.h) and the address table directly.
namespace comm::uart {

// Power-on: clears the slot flags, registers the eight interrupt entries, resets
// the address table and activates the driver.
void InstallUartDriver();
// Puts this driver's operations into all 29 slots.
void ActivateUartDriver();
PortOperations UartOperations();

// Every slot's operation (SetPortResources is in UartAddressTable.cpp).
COMM_PORT_OPERATIONS(COMM_PORT_OPERATION_DECLARATION)

// The divisor latch value for a baud rate in 10..115200.
uint16_t DivisorFor(uint32_t baud);

}  // namespace comm::uart
