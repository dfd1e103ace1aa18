#include "door/core/DoorPort.h"

#include <array>
#include <string>

#include "comm/CommStatus.h"
#include "comm/Modem.h"
#include "comm/Port.h"
#include "comm/PortOperations.h"
#include "comm/uart/UartAddressTable.h"
#include "comm/uart/UartDetect.h"
#include "comm/uart/UartDriver.h"
#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"
#include "door/core/KitState.h"
#include "support/console/Console.h"
#include "support/format/Format.h"
#include "support/runtime/Termination.h"

namespace door {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr char kBell[] = "\a";
constexpr char kErrorCodeLabel[] = "Error code: ";

constexpr uint8_t kFirstIrq = 2;
constexpr std::array<uint8_t, 14> kIrqVectors = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x70,
                                                 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77};

constexpr uint8_t kFirstComPort = 1;
constexpr uint8_t kLastComPort = 8;

[[noreturn]] void FailWithStatus() { PortFailure(uint8_t(comm::GetCommStatus()), kFailedToOpenPortMessage); }

// There is no FOSSIL driver on this PC, so a node set up for one meets what a
// DOS machine without FOSSIL would: no driver answers on the port.
[[noreturn]] void FailForMissingFossil() {
    comm::SetCommStatus(comm::kNoFossil);
    FailWithStatus();
}

// A node file naming a COM port the kit does not know: no UART to open there.
uint8_t ComIndexOrFail(uint8_t comPort) {
    if (comPort < kFirstComPort || comPort > kLastComPort) {
        comm::SetCommStatus(comm::kNoUart);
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

uint8_t IrqVector(uint8_t irq) {
    if (irq < kFirstIrq || irq >= kFirstIrq + kIrqVectors.size()) return 0;
    return kIrqVectors[irq - kFirstIrq];
}

void OpenDoorPort() {
    KitState& kit = Kit();
    kit.port = nullptr;
    const DoorInfo& info = Caller().DoorInfo;
    if (info.Get(doorinfo::kCommType) == doorinfo::kCommTypeFossil) FailForMissingFossil();
    comm::uart::ActivateUartDriver();
    uint8_t comIndex = ComIndexOrFail(info.Get(doorinfo::kComPort));
    ApplyConfiguredResources(comIndex);
    PrepareUart(comIndex);

    comm::OpenPortAsIs(kit.port, comIndex, kPortBufferSize, kPortBufferSize);
    if (comm::GetCommStatus() != comm::kSuccess) FailWithStatus();
    if (Options().CarrierCheck && !comm::CarrierPresent(*kit.port))
        PortFailure(kNoCarrierAtStartLevel, kNoCarrierAtStartMessage);

    comm::PortRecord& port = *kit.port;
    comm::SetDtr(port, true);
    comm::SetRts(port, true);
    comm::EnableHardwareFlow(port, kFlowHoldThreshold, kFlowReleaseThreshold, kFlowRtsHoldsCtsGates);
    comm::CreateModemRecord(kit.modem, port);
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
    comm::FreeModemRecord(kit.modem);
}

void HangUpCaller() {
    if (Options().Local || Kit().modem.IsNone()) return;
    comm::HangUpModem(Kit().modem);
}

void PortFailure(uint8_t code, std::string_view message) {
    std::string report = kLineEnd;
    report += message;
    report += kBell;
    report += kLineEnd;
    report += kErrorCodeLabel;
    report += support::FormatNumber(code, 0).Str();
    report += kLineEnd;
    support::console::Write(report);
    support::runtime::Halt(code);
}

}  // namespace door
