#include "comm/uart/UartDriver.h"

#include "comm/CommStatus.h"
#include "comm/InterruptsOff.h"
#include "comm/PortOpening.h"
#include "comm/PortTable.h"
#include "comm/Utilities.h"
#include "comm/uart/UartAddressTable.h"
#include "comm/uart/UartDetect.h"
#include "comm/uart/UartInternal.h"
#include "comm/uart/UartRegisters.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace comm::uart {
namespace {

constexpr uint16_t kSmallestBuffer = 10;
constexpr uint16_t kLargestBuffer = 65521;
constexpr uint32_t kSlowestBaud = 10;
constexpr uint32_t kFastestBaud = 115200;
constexpr uint16_t kSmallestThreshold = 10;
constexpr int kTransmitterEmptyPolls = 30000;
constexpr uint8_t kUnusedCharacter = 0xFF;

// Hardware flow option bits.
constexpr uint16_t kFlowHoldWithDtr = 0x01;
constexpr uint16_t kFlowHoldWithRts = 0x02;
constexpr uint16_t kFlowGateOnDsr = 0x04;
constexpr uint16_t kFlowGateOnCts = 0x08;
constexpr uint16_t kFlowDtrLowIsReady = 0x10;
constexpr uint16_t kFlowRtsLowIsReady = 0x20;
constexpr uint16_t kFlowSendWhileDsrLow = 0x40;
constexpr uint16_t kFlowSendWhileCtsLow = 0x80;

constexpr uint8_t kParityBits[] = {0x00, 0x08, 0x18, 0x28, 0x38};  // None, Odd, Even, Mark, Space
constexpr uint8_t kParityField = 0x38;

uint8_t ReadLsrMsrAndClear(PortRecord& port) {
    port.lineStatus = InPortOf(port, kLsr);
    port.modemStatus = InPortOf(port, kMsr);
    InPortOf(port, kRbr);
    return InPortOf(port, kIir);
}

void ClearPendingConditions(PortRecord& port) {
    InPortOf(port, kLsr);
    InPortOf(port, kMsr);
    InPortOf(port, kRbr);
    InPortOf(port, kIir);
}

bool ValidLineShape(Parity parity, uint8_t dataBits, uint8_t stopBits) {
    return uint8_t(parity) <= uint8_t(Parity::Space) && dataBits >= 5 && dataBits <= 8 && (stopBits == 1 || stopBits == 2);
}

uint8_t LineControlFor(Parity parity, uint8_t dataBits, uint8_t stopBits) {
    return uint8_t(kParityBits[uint8_t(parity)] | (dataBits - 5) | (stopBits == 2 ? kLcrTwoStopBits : 0));
}

Parity ParityFrom(uint8_t lineControl) {
    switch ((lineControl & kParityField) >> 3) {
        case 1: return Parity::Odd;
        case 3: return Parity::Even;
        case 5: return Parity::Mark;
        case 7: return Parity::Space;
        default: return Parity::None;
    }
}

// The controller's mask port and the port's bit in it; false for an IRQ that no
// controller of ours serves.
bool MaskFor(const PortRecord& port, uint16_t& maskPort, uint8_t& bit) {
    if (port.irq > kLastIrq) return false;
    bool slave = port.irq >= kFirstSlaveIrq;
    maskPort = slave ? kSlaveMask : kMasterMask;
    bit = uint8_t(1u << (slave ? port.irq - kFirstSlaveIrq : port.irq));
    return true;
}

void FreePortStorage(PortRecord*& port) {
    FreeIfSet(port->receive.start, port->inputSize);
    FreeIfSet(port->send.start, port->outputSize);
    DeletePortRecord(port);
}

void InitialiseRecord(PortRecord& port, uint16_t inputSize, uint16_t outputSize) {
    port.softwareFlowOptions = 0;
    port.heldByXoff = port.xoffSent = false;
    port.xonCharacter = kDefaultXon;
    port.xoffCharacter = kDefaultXoff;
    port.holdLines = port.flowMask = port.flowLevel = port.readyLevel = 0;
    port.holding = false;
    port.sendBlocked = kSendNotBlocked;
    port.inputSize = inputSize;
    port.outputSize = outputSize;
    port.inputCount = port.outputCount = port.overflowCount = 0;
    port.receive.writeIndex = port.receive.readIndex = 0;
    port.send.writeIndex = port.send.readIndex = 0;
    port.options = kDefaultOptions;
    port.transmitterIdle = true;
    port.transmitInterruptOn = false;
    port.closeOperation = ClosePort;
}

// Gives back everything an open took once the port had its position.
void AbandonOpenPort(PortRecord*& port) {
    uart::UnhookInterrupts(*port, VectorAction::Change);
    PortAt(port->tablePosition) = nullptr;
    SetSlotInUse(port->interruptSlot, false);
    FreePortStorage(port);
}

}  // namespace

uint16_t DivisorFor(uint32_t baud) { return uint16_t(kDivisorClock / baud); }

void OpenPortAsIs(PortRecord*& port, uint8_t comIndex, uint16_t inputSize, uint16_t outputSize) {
    SetCommStatus(kSuccess);
    port = nullptr;
    if (!InRange(inputSize, kSmallestBuffer, kLargestBuffer) || !InRange(outputSize, kSmallestBuffer, kLargestBuffer)) {
        SetCommStatus(kBadBufferSize);
        return;
    }
    PortRecord* opening = NewPortRecord();
    if (!opening) {
        SetCommStatus(kNoMemory);
        return;
    }
    opening->inputSize = inputSize;
    opening->outputSize = outputSize;
    if (!TryAlloc(opening->receive.start, inputSize) || !TryAlloc(opening->send.start, outputSize)) {
        FreePortStorage(opening);
        SetCommStatus(kNoMemory);
        return;
    }
    ApplyCom34Mode(comIndex);
    const UartAddress& address = AddressOf(comIndex);
    opening->baseAddress = address.base;
    opening->vector = address.vector;
    opening->comIndex = comIndex;
    if (!UartAnswers(opening->baseAddress)) {
        FreePortStorage(opening);
        SetCommStatus(kNoUart);
        return;
    }
    uart::SaveUartState(*opening, opening->savedState);
    uint8_t position = FreePosition(kFirstUartPosition, kLastUartPosition);
    if (position == 0 || SlotInUse(position)) {
        FreePortStorage(opening);
        SetCommStatus(kNoFreePosition);
        return;
    }
    SetSlotInUse(position, true);
    opening->tablePosition = position;
    opening->interruptSlot = position;
    PortAt(position) = opening;

    InitialiseRecord(*opening, inputSize, outputSize);
    opening->plain8250 = DetectUartType(opening->baseAddress, ProbeDepth::Quick) == UartType::Uart8250;
    uart::GetLineParams(*opening, opening->baud, opening->parity, opening->dataBits, opening->stopBits,
                  ParamSource::Hardware);
    opening->lineControl = 0;
    opening->modemControl = InPortOf(*opening, kMcr);
    opening->irq = address.irq;
    uart::UnhookInterrupts(*opening, VectorAction::Keep);
    uart::HookInterrupts(*opening, VectorAction::Change);
    port = opening;
}

void OpenPortWithLine(PortRecord*& port, uint8_t comIndex, uint32_t baud, Parity parity, uint8_t dataBits,
                      uint8_t stopBits, uint16_t inputSize, uint16_t outputSize, uint16_t options) {
    OpenWithLine({uart::OpenPortAsIs, uart::SetLineParams, AbandonOpenPort}, port, comIndex, baud, parity, dataBits,
                 stopBits, inputSize, outputSize, options);
    if (!port) return;
    bool raise = (port->options & kOptionRaiseLinesOnOpen) != 0;
    uart::SetModemLines(*port, raise, raise);
}

void ClosePort(PortRecord*& port) {
    SetCommStatus(kSuccess);
    if (!port) return;
    uart::UnhookInterrupts(*port, VectorAction::Keep);
    if (port->options & kOptionRestoreOnClose) {
        UartState saved = port->savedState;
        uint8_t lineStatus = port->lineStatus, modemStatus = port->modemStatus;
        uart::RestoreUartState(*port, saved);
        port->lineStatus = lineStatus;
        port->modemStatus = modemStatus;
    } else {
        pc::SetIntVec(port->vector, port->savedState.handler);
        port->modemControl &= uint8_t(~kMcrOut2);
        OutPortOf(*port, kMcr, port->modemControl);
    }
    if (port->options & kOptionDropLinesOnClose) {
        port->modemControl = 0;
        OutPortOf(*port, kMcr, 0);
    }
    ClearPendingConditions(*port);
    uint8_t position = port->tablePosition;
    SetSlotInUse(port->interruptSlot, false);
    PortRecord*& slot = PortAt(position);
    FreePortStorage(port);
    slot = nullptr;
}

void SetLineParams(PortRecord& port, uint32_t baud, Parity parity, uint8_t dataBits, uint8_t stopBits) {
    SetCommStatus(kSuccess);
    if (baud != 0 && (baud < kSlowestBaud || baud > kFastestBaud)) {
        uart::ReportPortError(port, kBadBaud);
        return;
    }
    if (!ValidLineShape(parity, dataBits, stopBits)) {
        uart::ReportPortError(port, kBadArgument);
        return;
    }
    if (baud != 0) {
        InterruptsOff guard;
        uint16_t divisor = DivisorFor(baud);
        OutPortOf(port, kLcr, kLcrDivisorLatch);
        OutPortOf(port, kDll, uint8_t(divisor));
        OutPortOf(port, kDlm, uint8_t(divisor >> 8));
        OutPortOf(port, kLcr, port.lineControl);
        port.baud = baud;
    }
    port.lineControl = LineControlFor(parity, dataBits, stopBits);
    OutPortOf(port, kLcr, port.lineControl);
    port.parity = parity;
    port.dataBits = dataBits;
    port.stopBits = stopBits;
    if (baud != 0) ReadLsrMsrAndClear(port);
}

void GetLineParams(PortRecord& port, uint32_t& baud, Parity& parity, uint8_t& dataBits, uint8_t& stopBits,
                   ParamSource source) {
    SetCommStatus(kSuccess);
    if (source == ParamSource::Hardware) {
        uint8_t lineControl;
        uint16_t divisor;
        {
            InterruptsOff guard;
            for (int poll = 0; poll < kTransmitterEmptyPolls; ++poll)
                if (InPortOf(port, kLsr) & kLsrTransmitterIdle) break;
            lineControl = InPortOf(port, kLcr);
            OutPortOf(port, kLcr, kLcrDivisorLatch);
            divisor = uint16_t(InPortOf(port, kDll) | InPortOf(port, kDlm) << 8);
            OutPortOf(port, kLcr, lineControl);
        }
        port.baud = divisor == 0 ? kDivisorClock : kDivisorClock / divisor;
        port.dataBits = uint8_t((lineControl & kLcrWordLengthMask) + 5);
        port.stopBits = (lineControl & kLcrTwoStopBits) ? 2 : 1;
        port.parity = ParityFrom(lineControl);
    }
    baud = port.baud;
    parity = port.parity;
    dataBits = port.dataBits;
    stopBits = port.stopBits;
}

void SetModemLines(PortRecord& port, bool dtr, bool rts) {
    SetCommStatus(kSuccess);
    InterruptsOff guard;
    port.modemControl = uint8_t(kMcrOut2 | (dtr ? kMcrDtr : 0) | (rts ? kMcrRts : 0));
    OutPortOf(port, kMcr, port.modemControl);
}

void GetModemLines(PortRecord& port, bool& dtr, bool& rts) {
    SetCommStatus(kSuccess);
    port.modemControl = InPortOf(port, kMcr);
    dtr = (port.modemControl & kMcrDtr) != 0;
    rts = (port.modemControl & kMcrRts) != 0;
}

void TakeChar(PortRecord& port, uint8_t& character) {
    SetCommStatus(kSuccess);
    if (port.inputCount == 0) {
        character = kUnusedCharacter;
        uart::ReportPortError(port, kReportedCondition + kNothingWaiting);
        SetCommStatus(kNothingWaiting);
        return;
    }
    character = ReceivedAt(port, port.receive.readIndex);
    port.receive.readIndex = uint16_t(port.receive.readIndex + 1 == port.inputSize ? 0 : port.receive.readIndex + 1);
    --port.inputCount;

    uint16_t code = kSuccess;
    if (port.lineStatus & kLsrOverrun) {
        code = kOverrunError;
    } else if (port.lineStatus & kLsrParity) {
        code = kParityError;
    } else if (port.lineStatus & kLsrFraming) {
        code = kFramingError;
    }
    if (code != kSuccess) port.lineStatus &= uint8_t(~kLsrErrorBits);
    if (code == kSuccess && port.overflowCount != 0) {
        code = kCharactersLost;
        port.overflowCount = 0;
    }
    if (code != kSuccess) uart::ReportPortError(port, uint16_t(kReportedCondition + code));

    if (port.holdLines != 0 && port.holding && port.inputCount < port.releaseThreshold) {
        InterruptsOff guard;
        port.modemControl ^= port.holdLines;
        OutPortOf(port, kMcr, port.modemControl);
        port.holding = false;
    }
    // An XON that could not go out is tried again at the next take.
    if (port.softwareFlowOptions != 0 && port.xoffSent && port.inputCount < port.xonThreshold)
        port.xoffSent = !SendDirectly(port, port.xonCharacter);
}

void LookAheadChar(PortRecord& port, uint8_t& character, uint16_t n) {
    SetCommStatus(kSuccess);
    if (port.inputCount < n) {
        character = kUnusedCharacter;
        uart::ReportPortError(port, kReportedCondition + kNothingWaiting);
        SetCommStatus(kNothingWaiting);
        return;
    }
    if (n == 0 || n > port.inputSize) {
        uart::ReportPortError(port, kBadArgument);
        return;
    }
    uint32_t index = uint32_t{port.receive.readIndex} + n - 1;
    if (index >= port.inputSize) index -= port.inputSize;
    character = ReceivedAt(port, uint16_t(index));
}

void SendChar(PortRecord& port, uint8_t character) {
    SetCommStatus(kSuccess);
    if (port.outputCount >= port.outputSize) {
        uart::ReportPortError(port, kReportedCondition + kCharactersLost);
        return;
    }
    InterruptsOff guard;
    StoreToSend(port, character);
    uart::KickTransmitter(port);
}

void KickTransmitter(PortRecord& port) {
    SetCommStatus(kSuccess);
    if (port.transmitterIdle) SendNext(port);
}

bool CharWaiting(PortRecord& port) { return port.inputCount != 0; }
bool RoomToSend(PortRecord& port) { return port.outputCount < port.outputSize; }

void TransmitBreak(PortRecord& port) {
    SetCommStatus(kSuccess);
    InterruptsOff guard;
    uint8_t lineControl = InPortOf(port, kLcr);
    WaitForLineStatus(port, kLsrTransmitEmpty);
    OutPortOf(port, kThr, 0);
    WaitForLineStatus(port, kLsrTransmitEmpty);
    OutPortOf(port, kLcr, uint8_t(lineControl | kLcrBreak));
    WaitForLineStatus(port, kLsrTransmitterIdle);
    OutPortOf(port, kLcr, lineControl);
}

void HookInterrupts(PortRecord& port, VectorAction setVector) {
    InterruptsOff guard;
    port.ierShadow = kIerRunning;
    OutPortOf(port, kIer, 0);
    OutPortOf(port, kIer, kIerRunning);
    ReadLsrMsrAndClear(port);
    port.irq = AddressOf(port.comIndex).irq;
    if (port.irq >= kFirstSlaveIrq && port.irq <= kLastIrq) {
        port.options |= kOptionSlaveController;
    } else {
        port.options &= uint16_t(~kOptionSlaveController);
    }
    RememberSlotIrq(port.interruptSlot, port.irq);
    if (setVector == VectorAction::Change) pc::SetIntVec(port.vector, InterruptEntry(port.interruptSlot));
    uint16_t maskPort;
    uint8_t bit;
    if (MaskFor(port, maskPort, bit)) {
        pc::OutPort(maskPort, uint8_t(pc::InPort(maskPort) & ~bit));
        if (maskPort == kSlaveMask) pc::OutPort(kMasterMask, uint8_t(pc::InPort(kMasterMask) & ~kCascadeMaskBit));
    }
    port.modemControl = uint8_t(InPortOf(port, kMcr) | kMcrOut2);
    OutPortOf(port, kMcr, port.modemControl);
    port.transmitterIdle = true;
    port.transmitInterruptOn = false;
}

void UnhookInterrupts(PortRecord& port, VectorAction restoreVector) {
    InterruptsOff guard;
    port.modemControl &= uint8_t(~kMcrOut2);
    OutPortOf(port, kMcr, port.modemControl);
    port.ierShadow = 0;
    OutPortOf(port, kIer, 0);
    ClearPendingConditions(port);
    uint16_t maskPort;
    uint8_t bit;
    if (MaskFor(port, maskPort, bit)) pc::OutPort(maskPort, uint8_t(pc::InPort(maskPort) | bit));
    if (restoreVector == VectorAction::Change) pc::SetIntVec(port.vector, port.savedState.handler);
}

void SaveUartState(PortRecord& port, UartState& state) {
    state.interruptEnable = InPortOf(port, kIer);
    state.modemControl = InPortOf(port, kMcr);
    state.lineControl = InPortOf(port, kLcr);
    {
        InterruptsOff guard;
        OutPortOf(port, kLcr, uint8_t(state.lineControl | kLcrDivisorLatch));
        state.divisorLow = InPortOf(port, kDll);
        state.divisorHigh = InPortOf(port, kDlm);
        OutPortOf(port, kLcr, state.lineControl);
    }
    if (DetectUartType(port.baseAddress, ProbeDepth::Quick) == UartType::Uart16550A) state.fifoState = InPortOf(port, kIir);
    for (uint8_t comIndex = 0; comIndex < kComCount; ++comIndex) {
        if (AddressOf(comIndex).base != port.baseAddress) continue;
        state.handler = pc::GetIntVec(AddressOf(comIndex).vector);
        break;
    }
}

void RestoreUartState(PortRecord& port, const UartState& state) {
    OutPortOf(port, kIer, state.interruptEnable);
    OutPortOf(port, kMcr, state.modemControl);
    {
        InterruptsOff guard;
        OutPortOf(port, kLcr, uint8_t(state.lineControl | kLcrDivisorLatch));
        OutPortOf(port, kDll, state.divisorLow);
        OutPortOf(port, kDlm, state.divisorHigh);
        OutPortOf(port, kLcr, state.lineControl);
    }
    if (DetectUartType(port.baseAddress, ProbeDepth::Quick) == UartType::Uart16550A) {
        if ((state.fifoState & kIirFifoMask) == kIirFifoMask) {
            SetFifo(port.baseAddress, Fifo::On, 8);
        } else {
            SetFifo(port.baseAddress, Fifo::Off, 0);
        }
    }
    for (uint8_t comIndex = 0; comIndex < kComCount; ++comIndex)
        if (AddressOf(comIndex).base == port.baseAddress) pc::SetIntVec(AddressOf(comIndex).vector, state.handler);
    ReadLsrMsrAndClear(port);
}

void ReportPortError(PortRecord&, uint16_t code) { SetCommStatus(code); }

uint8_t ReadLineStatus(PortRecord& port) {
    port.lineStatus = InPortOf(port, kLsr);
    return port.lineStatus;
}

uint8_t ReadModemStatus(PortRecord& port) { return port.modemStatus; }

void SetHardwareFlow(PortRecord& port, FlowSwitch enable, uint16_t holdThreshold, uint16_t releaseThreshold,
                     uint16_t options) {
    SetCommStatus(kSuccess);
    if (enable == FlowSwitch::Off) {
        port.holdLines = 0;
        port.flowMask = 0;
        return;
    }
    if (options == 0) {
        uart::ReportPortError(port, kBadArgument);
        return;
    }
    if ((options & (kFlowHoldWithDtr | kFlowHoldWithRts)) &&
        !(InRange(holdThreshold, kSmallestThreshold, port.inputSize) &&
          InRange(releaseThreshold, kSmallestThreshold, holdThreshold))) {
        uart::ReportPortError(port, kBadThresholds);
        return;
    }
    InterruptsOff guard;
    port.flowLevel = 0;
    port.flowMask = 0;
    if (options & kFlowGateOnDsr) {
        port.flowMask = kMsrDsr;
        if (!(options & kFlowSendWhileDsrLow)) port.flowLevel |= kMsrDsr;
    }
    if (options & kFlowGateOnCts) {
        port.flowMask |= kMsrCts;
        if (!(options & kFlowSendWhileCtsLow)) port.flowLevel |= kMsrCts;
    }
    port.readyLevel = 0;
    port.holdLines = 0;
    if (options & kFlowHoldWithDtr) {
        port.holdLines = kMcrDtr;
        if (!(options & kFlowDtrLowIsReady)) port.readyLevel |= kMcrDtr;
    }
    if (options & kFlowHoldWithRts) {
        port.holdLines |= kMcrRts;
        if (!(options & kFlowRtsLowIsReady)) port.readyLevel |= kMcrRts;
    }
    port.holdThreshold = holdThreshold;
    port.releaseThreshold = releaseThreshold;
}

uint8_t HardwareFlowState(PortRecord& port) {
    SetCommStatus(kSuccess);
    if (port.holdLines == 0 && port.flowMask == 0) return 0;
    bool blocked = port.sendBlocked == kSendBlockedByHardware;
    if (port.holding && blocked) return 4;
    if (blocked) return 2;
    if (port.holding) return 3;
    return 1;
}

void SetSoftwareFlow(PortRecord& port, FlowSwitch enable, uint16_t xoffThreshold, uint16_t xonThreshold,
                     uint8_t options) {
    SetCommStatus(kSuccess);
    if (enable == FlowSwitch::Off) {
        port.softwareFlowOptions = 0;
        return;
    }
    if ((options & kSoftwarePaceRemote) && !(InRange(xoffThreshold, kSmallestThreshold, port.inputSize) &&
                                             InRange(xonThreshold, kSmallestThreshold, xoffThreshold))) {
        uart::ReportPortError(port, kBadThresholds);
        return;
    }
    InterruptsOff guard;
    port.softwareFlowOptions = options;
    port.xoffThreshold = xoffThreshold;
    port.xonThreshold = xonThreshold;
    port.heldByXoff = false;
    port.xoffSent = false;
}

uint8_t SoftwareFlowState(PortRecord& port) {
    SetCommStatus(kSuccess);
    if (port.softwareFlowOptions == 0) return 0;
    if (port.xoffSent && port.heldByXoff) return 4;
    if (port.xoffSent) return 3;
    if (port.heldByXoff) return 2;
    return 1;
}

void SetFlowChars(PortRecord& port, uint8_t xon, uint8_t xoff, ResumeSending resume) {
    SetCommStatus(kSuccess);
    if (resume == ResumeSending::Yes && port.heldByXoff) {
        InterruptsOff guard;
        port.heldByXoff = false;
        if (port.outputCount != 0) uart::KickTransmitter(port);
    }
    if (xon == xoff) return;
    port.xonCharacter = xon;
    port.xoffCharacter = xoff;
}

void BufferCounts(PortRecord& port, uint16_t& inputFree, uint16_t& outputFree, uint16_t& inputUsed,
                  uint16_t& outputUsed) {
    SetCommStatus(kSuccess);
    inputFree = uint16_t(port.inputSize - port.inputCount);
    outputFree = uint16_t(port.outputSize - port.outputCount);
    inputUsed = port.inputCount;
    outputUsed = port.outputCount;
}

void FlushBuffers(PortRecord& port, Buffers which) {
    SetCommStatus(kSuccess);
    if (uint8_t(which) & uint8_t(Buffers::Input)) {
        {
            InterruptsOff guard;
            port.receive.readIndex = port.receive.writeIndex;
            port.inputCount = 0;
        }
        if (port.holding) {
            port.holding = false;
            bool dtr = (port.holdLines & kMcrDtr) ? (port.readyLevel & kMcrDtr) : (port.modemControl & kMcrDtr);
            bool rts = (port.holdLines & kMcrRts) ? (port.readyLevel & kMcrRts) : (port.modemControl & kMcrRts);
            uart::SetModemLines(port, dtr, rts);
        }
        if (port.softwareFlowOptions != 0 && port.xoffSent) {
            port.xoffSent = false;
            uart::SendChar(port, port.xonCharacter);
        }
    }
    if (uint8_t(which) & uint8_t(Buffers::Output)) {
        InterruptsOff guard;
        port.send.readIndex = port.send.writeIndex;
        port.outputCount = 0;
    }
}

PortOperations UartOperations() {
    PortOperations set;
    COMM_PORT_OPERATIONS(COMM_PORT_OPERATION_FILL)
    return set;
}

void ActivateUartDriver() { InstallPortOperations(UartOperations()); }

void InstallUartDriver() {
    ResetAddressTable();
    InstallInterruptEntries();
    ActivateUartDriver();
}

}  // namespace comm::uart
