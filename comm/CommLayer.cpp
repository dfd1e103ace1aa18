#include "comm/CommLayer.h"

#include "comm/Modem.h"
#include "comm/PortTable.h"
#include "comm/Timers.h"
#include "comm/Utilities.h"
#include "comm/fossil/FossilDriver.h"
#include "comm/uart/UartDriver.h"

namespace comm {

void StartCommLayer() {
    InstallHeapHook();
    InstallPortLayer();
    // The FOSSIL driver first, so that the UART driver is the one active.
    fossil::ActivateFossilDriver();
    uart::InstallUartDriver();
    ResetModemControl();
    CalibrateDelay();
}

}  // namespace comm
