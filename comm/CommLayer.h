#pragma once

// The communications layer's start-up, in the kit's order: the heap-error
// hook, the port layer (stub operations, empty port table, the clean-up of
// forgotten ports at the end), the UART driver as the active driver, the modem
// tables, and the delay calibration.
namespace comm {

void StartCommLayer();

}  // namespace comm
