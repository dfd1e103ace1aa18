#include "comm/CommLayer.h"

#include "comm/Modem.h"
#include "comm/PortTable.h"
#include "comm/Timers.h"
#include "comm/Utilities.h"
#include "comm/uart/UartDriver.h"

namespace comm {

void StartCommLayer() {
    InstallHeapHook();
    InstallPortLayer();
    uart::InstallUartDriver();
    ResetModemControl();
    CalibrateDelay();
}

}  // namespace comm
