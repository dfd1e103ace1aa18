#include "door/core/DoorPort.h"

#include <string>

#include "comm/CommStatus.h"
#include "comm/Modem.h"
#include "comm/Port.h"
#include "comm/PortOperations.h"
#include "comm/PortRecord.h"
#include "comm/fossil/FossilDriver.h"
#include "comm/uart/UartAddressTable.h"
#include "comm/uart/UartDetect.h"
#include "comm/uart/UartDriver.h"
#include "comm/uart/UartRegisters.h"
#include "door/core/CallerRecord.h"
#include "door/core/DoorInit.h"
#include "door/core/DoorOptions.h"
#include "door/core/HostFiles.h"
#include "door/core/KitState.h"
#include "pc/machine/Machine.h"

namespace door {
namespace {

constexpr uint8_t kFirstComPort = 1;
constexpr uint8_t kLastComPort = 8;
constexpr uint8_t kNothingAnswers = 0xFF;

[[noreturn]] void FailWithStatus() { PortFailure(uint8_t(comm::GetCommStatus()), kFailedToOpenPortMessage); }

enum class Driver { Uart, Fossil };

// A node file naming a COM port the kit does not know: no UART, and no FOSSIL
// port, to open there.
uint8_t ComIndexOrFail(uint8_t comPort, Driver driver) {
    if (comPort < kFirstComPort || comPort > kLastComPort) {
        TellSysopAboutNodeFiles(DoorFileName() + " names ComPort " + std::to_string(comPort) +
                                ": the door knows COM1 to COM8.");
        comm::SetCommStatus(driver == Driver::Fossil ? comm::kNoFossil : comm::kNoUart);
        FailWithStatus();
    }
    return uint8_t(comPort - kFirstComPort);
}

// A board configuration that moves the port. An IRQ the kit has no vector for
// would steal the timer's or the keyboard's interrupt, so it is refused.
void ApplyConfiguredResources(uint8_t comIndex) {
    const BoardConfig& board = Caller().BoardConfig;
    uint8_t irq = board.Get(boardconfig::kPortIrq);
    uint16_t base = board.Get(boardconfig::kPortBase);
    if (irq == 0 || base == 0) return;
    uint8_t vector = IrqVector(irq);
    if (vector == 0) {
        TellSysopAboutNodeFiles(BoardFileName() + " names PortIrq " + std::to_string(irq) +
                                ": the door takes IRQ 2 to 15.");
        comm::SetCommStatus(comm::kBadArgument);
        FailWithStatus();
    }
    comm::SetPortResources(comIndex, base, irq, vector);
}

// Probes the address the open will use: COM3 and COM4 sit elsewhere on a
// Micro Channel machine.
void PrepareUart(uint8_t comIndex) {
    comm::uart::ApplyCom34Mode(comIndex);
    uint16_t base = comm::uart::AddressOf(comIndex).base;
    comm::uart::DetectUartType(base, comm::uart::ProbeDepth::Quick);
    if (!comm::uart::FifoEnabled(base)) comm::uart::SetFifo(base, comm::uart::Fifo::On, kStartFifoTrigger);
}

}  // namespace

uint8_t ComPortWithCarrier() {
    for (uint8_t index = 0; index < comm::uart::kComCount; ++index) {
        uint16_t base = comm::uart::AddressOf(index).base;
        // No UART answers with all bits set.
        if (base == 0 || pc::InPort(uint16_t(base + comm::uart::kLsr)) == kNothingAnswers) continue;
        if (pc::InPort(uint16_t(base + comm::uart::kMsr)) & comm::kMsrCarrier) return uint8_t(index + kFirstComPort);
    }
    return 0;
}

uint8_t IrqVector(uint8_t irq) {
    if (irq < kFirstIrqWithVector || irq >= kFirstIrqWithVector + kIrqVector.size()) return 0;
    return kIrqVector[irq - kFirstIrqWithVector];
}

void InstallDoorPort() { Kit().Ports = PortHooks{OpenDoorPort, CloseDoorPort, HangUpCaller}; }

void OpenDoorPort() {
    KitState& kit = Kit();
    kit.port = nullptr;
    const DoorInfo& info = Caller().DoorInfo;
    Driver driver = info.Get(doorinfo::kCommType) == doorinfo::kCommTypeFossil ? Driver::Fossil : Driver::Uart;
    if (driver == Driver::Fossil)
        comm::fossil::ActivateFossilDriver();
    else
        comm::uart::ActivateUartDriver();
    uint8_t comIndex = ComIndexOrFail(info.Get(doorinfo::kComPort), driver);
    if (driver == Driver::Uart) {
        ApplyConfiguredResources(comIndex);
        PrepareUart(comIndex);
    }

    comm::OpenPortAsIs(kit.port, comIndex, kReceiveBufferSize, kSendBufferSize);
    if (comm::GetCommStatus() != comm::kSuccess) FailWithStatus();
    if (Options().CarrierCheck && !comm::CarrierPresent(*kit.port))
        PortFailure(kNoCarrierAtStartLevel, kNoCarrierAtStartMessage);

    comm::PortRecord& port = *kit.port;
    if (driver == Driver::Fossil) comm::SetPortOptions(port, comm::fossil::kFossilPortOptions);
    comm::SetDtr(port, true);
    comm::SetRts(port, true);
    comm::EnableHardwareFlow(port, kFlowHoldThreshold, kFlowReleaseThreshold, kFlowRtsHoldsCtsGates);
    comm::CreateModemRecord(kit.Modem, port);
    // Closing then leaves DTR as the door found it: the BBS, not the door,
    // ends the call.
    if (comm::PortOptionsSet(port, comm::kOptionDropLinesOnClose))
        comm::ClearPortOptions(port, comm::kOptionDropLinesOnClose);
}

void CloseDoorPort() {
    if (Options().Local) return;
    KitState& kit = Kit();
    if (kit.port != nullptr) {
        comm::PortRecord& port = *kit.port;
        // Characters held back by the caller's flow control sit in the send
        // ring while the transmitter itself is idle; they too get their moment.
        bool pending = !comm::TransmitterEmpty(port) || port.outputCount != 0;
        if (comm::CarrierPresent(port) && pending) comm::DrainOutput(port, kExitDrainTicks);
        comm::PortFlushInput(port);
        comm::ClosePort(kit.port);
    }
    Options().CarrierCheck = false;
    comm::FreeModemRecord(kit.Modem);
}

void HangUpCaller() {
    if (Options().Local || Kit().Modem.IsNone()) return;
    comm::HangUpModem(Kit().Modem);
}

}  // namespace door
