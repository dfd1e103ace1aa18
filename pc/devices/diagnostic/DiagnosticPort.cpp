#include "pc/devices/diagnostic/DiagnosticPort.h"

#include "pc/machine/Machine.h"

namespace pc::diagnostic {
namespace {

class DiagnosticPort {
public:
    // The last code written, as the port's latch on a POST card holds it.
    uint8_t ReadPort(uint16_t) const { return code_; }
    void WritePort(uint16_t, uint8_t value) {
        code_ = value;
        TakeBusTime(kIoDelayUs);
    }

private:
    uint8_t code_ = 0;
} port;
const IoPort portIo = PortsOf(port);

}  // namespace

void InstallDiagnosticPort() { ClaimPorts(kDiagnosticPort, 1, &portIo); }

}  // namespace pc::diagnostic
