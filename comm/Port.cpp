#include "comm/Port.h"

#include "comm/CommStatus.h"
#include "comm/InterruptsOff.h"
#include "comm/PortOperations.h"
#include "comm/Timers.h"

namespace comm {
namespace {

constexpr uint8_t kLsrTransmitterEmpty = 0x40;

}  // namespace

void PortFlushInput(PortRecord& port) { FlushBuffers(port, Buffers::Input); }
void PortFlushOutput(PortRecord& port) { FlushBuffers(port, Buffers::Output); }

void DrainOutput(PortRecord& port, int32_t ticks) {
    SetCommStatus(kSuccess);
    TickTimer timer;
    StartTimer(timer, ticks);
    while (GetCommStatus() == kSuccess && port.outputCount != 0) {
        if (TimerExpired(timer)) {
            SetCommStatus(kTimedOut);
            break;
        }
    }
    if (GetCommStatus() % kReportedCondition == kTimedOut) ReportPortError(port, kReportedCondition + kTimedOut);
}

void EnableHardwareFlow(PortRecord& port, uint16_t holdThreshold, uint16_t releaseThreshold, uint16_t options) {
    SetHardwareFlow(port, FlowSwitch::On, holdThreshold, releaseThreshold, options);
}

void SetDtr(PortRecord& port, bool on) { SetModemLines(port, on, (port.modemControl & kMcrRts) != 0); }
void SetRts(PortRecord& port, bool on) { SetModemLines(port, (port.modemControl & kMcrDtr) != 0, on); }

uint8_t ModemStatusBits(PortRecord& port, uint8_t keepMask) {
    uint8_t status;
    {
        InterruptsOff guard;
        port.modemStatus = ReadModemStatus(port);
        status = port.modemStatus;
    }
    InterruptsOff guard;
    port.modemStatus &= keepMask;
    return status;
}

bool CarrierPresent(PortRecord& port) { return (ModemStatusBits(port, 0xFF) & kMsrCarrier) != 0; }

bool TransmitterEmpty(PortRecord& port) {
    port.lineStatus = ReadLineStatus(port);
    return (port.lineStatus & kLsrTransmitterEmpty) != 0;
}

void SetPortOptions(PortRecord& port, uint16_t bits) {
    port.options = uint16_t(port.options | (bits & ~kOptionSlaveController));
}

void ClearPortOptions(PortRecord& port, uint16_t bits) {
    port.options = uint16_t(port.options & ~(bits & ~kOptionSlaveController));
}

bool PortOptionsSet(const PortRecord& port, uint16_t bits) { return (port.options & bits) == bits; }

}  // namespace comm
