#include "pc/devices/diagnostic/DiagnosticPort.h"

#include "pc/machine/Machine.h"

namespace pc::diagnostic {
namespace {

class DiagnosticPort final : public IoDevice {
public:
    // The last code written, as the port's latch on a POST card holds it.
    uint8_t ReadPort(uint16_t) override { return code_; }
    void WritePort(uint16_t, uint8_t value) override {
        code_ = value;
        TakeBusTime(kIoDelayUs);
    }

private:
    uint8_t code_ = 0;
} port;

}  // namespace

void InstallDiagnosticPort() { ClaimPorts(kDiagnosticPort, 1, &port); }

}  // namespace pc::diagnostic
