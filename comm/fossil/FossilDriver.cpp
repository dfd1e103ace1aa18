#include "comm/fossil/FossilDriver.h"

#include <iterator>

#include "comm/CommStatus.h"
#include "comm/PortOpening.h"
#include "comm/PortTable.h"
#include "pc/dos/Loader.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace comm::fossil {
namespace {

enum Function : uint8_t {
    kSetLine = 0x00,
    kSendWaiting = 0x01,
    kReceive = 0x02,
    kStatus = 0x03,
    kInitialise = 0x04,
    kDeinitialise = 0x05,
    kDtr = 0x06,
    kPurgeOutput = 0x09,
    kPurgeInput = 0x0A,
    kSendIfRoom = 0x0B,
    kPeek = 0x0C,
    kFlowControl = 0x0F,
    kInformation = 0x1B,
};

// Function 03h: AH line status, AL modem status.
constexpr uint8_t kLineDataWaiting = 0x01;
constexpr uint8_t kLineRoomToSend = 0x20;
// Function 02h's AH with bits 0-2 all set: the FOSSIL could not receive.
constexpr uint8_t kReceiveFailed = 0x07;
constexpr uint16_t kNothingToPeek = 0xFFFF;

// Function 0Fh's AL.
constexpr uint8_t kFlowObeyXoff = 0x01;   // XON/XOFF on sending
constexpr uint8_t kFlowCtsRts = 0x02;
constexpr uint8_t kFlowPaceRemote = 0x08; // XON/XOFF on receiving

// Hardware flow options (as for the UART driver): both must be asked for.
constexpr uint16_t kFlowHoldWithRts = 0x02;
constexpr uint16_t kFlowGateOnCts = 0x08;

constexpr uint8_t kParityCode[] = {0, 1, 3};  // None, Odd, Even; Mark and Space have none
constexpr uint8_t kPortNumberMask = 0x07;
constexpr uint8_t kBaudCodeMask = 0x07;
constexpr uint8_t kUnusedCharacter = 0xFF;
constexpr uint16_t kFullPercent = 90;

// The 1Bh block goes to the program's data segment, past the run-time's DOS
// transfer area and name buffer.
constexpr uint16_t kInfoBufferOffset = 0x1200;

struct RateCode {
    uint16_t quotient;  // baud / 10
    uint8_t code;
};
constexpr RateCode kRateCodes[] = {{30, 2}, {60, 3}, {120, 4}, {240, 5}, {480, 6}, {960, 7}, {1920, 0}, {3840, 1}};

pc::Registers Call(uint8_t function, uint16_t portNumber, uint8_t al = 0) {
    pc::Registers registers;
    registers.SetAh(function);
    registers.SetAl(al);
    registers.dx = portNumber;
    pc::Intr(kFossilVector, registers);
    return registers;
}

pc::Registers Call(uint8_t function, const PortRecord& port, uint8_t al = 0) {
    return Call(function, port.comIndex, al);
}

// Function 03h, keeping both status bytes in the record.
void RefreshStatus(PortRecord& port) {
    pc::Registers answer = Call(kStatus, port);
    port.modemStatus = answer.al();
    port.lineStatus = answer.ah();
}

struct DriverInformation {
    uint16_t inputSize, inputFree, outputSize, outputFree;
    uint8_t baud;
};

DriverInformation ReadInformation(const PortRecord& port) {
    pc::FarPtr buffer{pc::dos::LoadedImage().data, kInfoBufferOffset};
    pc::FillBlock(buffer, kInfoRequestSize, 0xFF);
    pc::Registers registers;
    registers.SetAh(kInformation);
    registers.dx = port.comIndex;
    registers.cx = kInfoRequestSize;
    registers.es = buffer.segment;
    registers.di = buffer.offset;
    pc::Intr(kFossilVector, registers);
    return {pc::PeekWord(buffer + info::kInputSize), pc::PeekWord(buffer + info::kInputFree),
            pc::PeekWord(buffer + info::kOutputSize), pc::PeekWord(buffer + info::kOutputFree),
            pc::PeekByte(buffer + info::kBaud)};
}

// The software bits of function 0Fh for the record's software options.
uint8_t SoftwareFlowBits(uint8_t options) {
    uint8_t bits = 0;
    if (options & kSoftwareObeyRemote) bits |= kFlowObeyXoff;
    if (options & kSoftwarePaceRemote) bits |= kFlowPaceRemote;
    return bits;
}

void InitialiseRecord(PortRecord& port, uint8_t portNumber, uint8_t position) {
    port.comIndex = portNumber;
    port.tablePosition = position;
    port.modemControl = 0;
    port.softwareFlowOptions = 0;
    port.heldByXoff = port.xoffSent = false;
    port.xonCharacter = kDefaultXon;
    port.xoffCharacter = kDefaultXoff;
    port.flowMask = 0;
    port.holdLines = 0;
    port.holding = false;
    port.sendBlocked = kSendNotBlocked;
    port.options = kDefaultOptions | kFossilPortOptions;
    port.lineStatus = 0;
    port.inputSize = port.outputSize = kFossilBufferSize;
    port.inputCount = port.outputCount = 0;
    port.receive = Ring{};
    port.send = Ring{};
    port.closeOperation = ClosePort;
}

void SetLineParams(PortRecord& port, uint32_t baud, Parity parity, uint8_t dataBits, uint8_t stopBits) {
    SetCommStatus(kSuccess);
    uint8_t code = 0;
    if (baud == 0) {
        if (!BaudCode(port.baud, code)) code = 0;
    } else if (!BaudCode(baud, code)) {
        comm::ReportPortError(port, kFossilBadBaud);
        return;
    }
    if (uint8_t(parity) >= std::size(kParityCode)) {
        comm::ReportPortError(port, kFossilBadParity);
        return;
    }
    uint8_t parameters =
        uint8_t((dataBits - 5) + 4 * (stopBits - 1) + 8 * kParityCode[uint8_t(parity)] + 32 * code);
    pc::Registers sent;
    sent.SetAh(kSetLine);
    sent.SetAl(parameters);
    sent.dx = port.comIndex & kPortNumberMask;
    pc::Registers answer = sent;
    pc::Intr(kFossilVector, answer);
    if (answer.ax == sent.ax) {
        comm::ReportPortError(port, kFossilLineNotAnswered);
        return;
    }
    if (baud != 0) port.baud = baud;
    port.parity = parity;
    port.dataBits = dataBits;
    port.stopBits = stopBits;
}

void GetLineParams(PortRecord& port, uint32_t& baud, Parity& parity, uint8_t& dataBits, uint8_t& stopBits,
                   ParamSource source) {
    SetCommStatus(kSuccess);
    if (source == ParamSource::Hardware) {
        port.baud = BaudOfCode(uint8_t(ReadInformation(port).baud >> 5));
        port.parity = Parity::None;
        port.dataBits = 8;
        port.stopBits = 1;
    }
    baud = port.baud;
    parity = port.parity;
    dataBits = port.dataBits;
    stopBits = port.stopBits;
}

void SetModemLines(PortRecord& port, bool dtr, bool rts) {
    SetCommStatus(kSuccess);
    Call(kDtr, port, dtr ? 1 : 0);
    port.modemControl = uint8_t((dtr ? kMcrDtr : 0) | (rts ? kMcrRts : 0));
}

void GetModemLines(PortRecord& port, bool& dtr, bool& rts) {
    dtr = rts = true;
    comm::ReportPortError(port, kFossilUnsupported);
}

bool CharWaiting(PortRecord& port) {
    RefreshStatus(port);
    return (port.lineStatus & kLineDataWaiting) != 0;
}

bool RoomToSend(PortRecord& port) {
    RefreshStatus(port);
    return (port.lineStatus & kLineRoomToSend) != 0;
}

void TakeChar(PortRecord& port, uint8_t& character) {
    SetCommStatus(kSuccess);
    if (!fossil::CharWaiting(port)) {
        comm::ReportPortError(port, kReportedCondition + kNothingWaiting);
        return;
    }
    pc::Registers answer = Call(kReceive, port);
    if ((answer.ah() & kReceiveFailed) == kReceiveFailed) {
        character = kUnusedCharacter;
        comm::ReportPortError(port, kReportedCondition + kTimedOut);
        return;
    }
    character = answer.al();
    port.lineStatus = answer.ah();
}

void LookAheadChar(PortRecord& port, uint8_t& character, uint16_t n) {
    SetCommStatus(kSuccess);
    if (n != 1) {
        character = kUnusedCharacter;
        comm::ReportPortError(port, kBadArgument);
        return;
    }
    pc::Registers answer = Call(kPeek, port);
    if (answer.ax == kNothingToPeek) {
        comm::ReportPortError(port, kReportedCondition + kNothingWaiting);
        return;
    }
    character = answer.al();
    port.lineStatus = answer.ah();
}

void SendChar(PortRecord& port, uint8_t character) {
    SetCommStatus(kSuccess);
    bool waits = (port.options & kOptionFossilSendWaits) != 0;
    pc::Registers answer = Call(waits ? kSendWaiting : kSendIfRoom, port, character);
    if (waits || answer.ax != 0) {
        port.modemStatus = answer.al();
        port.lineStatus = answer.ah();
        return;
    }
    comm::ReportPortError(port, kReportedCondition + kCharactersLost);
}

void Unsupported(PortRecord& port) { comm::ReportPortError(port, kFossilUnsupported); }

uint8_t ReadLineStatus(PortRecord& port) {
    RefreshStatus(port);
    return port.lineStatus;
}

uint8_t ReadModemStatus(PortRecord& port) {
    RefreshStatus(port);
    return port.modemStatus;
}

void SetHardwareFlow(PortRecord& port, FlowSwitch enable, uint16_t, uint16_t, uint16_t options) {
    SetCommStatus(kSuccess);
    uint8_t bits = 0;
    if (enable == FlowSwitch::On) {
        if ((options & (kFlowHoldWithRts | kFlowGateOnCts)) != (kFlowHoldWithRts | kFlowGateOnCts)) {
            comm::ReportPortError(port, kFossilFlowNeedsRtsAndCts);
            return;
        }
        bits = kFlowCtsRts;
    }
    bits |= SoftwareFlowBits(port.softwareFlowOptions);
    Call(kFlowControl, port, bits);
    port.holdLines = enable == FlowSwitch::On ? 1 : 0;
}

uint8_t HardwareFlowState(PortRecord& port) {
    SetCommStatus(kSuccess);
    return port.holdLines != 0 ? 1 : 0;
}

void SetSoftwareFlow(PortRecord& port, FlowSwitch enable, uint16_t, uint16_t, uint8_t options) {
    SetCommStatus(kSuccess);
    if (enable == FlowSwitch::Off) options = 0;
    uint8_t bits = SoftwareFlowBits(options);
    if (port.holdLines != 0) bits |= kFlowCtsRts;
    Call(kFlowControl, port, bits);
    port.softwareFlowOptions = options;
}

uint8_t SoftwareFlowState(PortRecord& port) {
    SetCommStatus(kSuccess);
    return port.softwareFlowOptions != 0 ? 1 : 0;
}

void BufferCounts(PortRecord& port, uint16_t& inputFree, uint16_t& outputFree, uint16_t& inputUsed,
                  uint16_t& outputUsed) {
    SetCommStatus(kSuccess);
    DriverInformation block = ReadInformation(port);
    inputFree = block.inputFree;
    inputUsed = uint16_t(block.inputSize - block.inputFree);
    bool oneByteIsEmpty = (port.options & kOptionFossilOneByteIsEmpty) != 0;
    outputUsed = uint16_t(block.outputSize - block.outputFree);
    if (oneByteIsEmpty && outputUsed == 1) outputUsed = 0;
    if (port.options & kOptionFossilRealOutputFree) {
        outputFree = block.outputFree;
        if (oneByteIsEmpty && block.outputFree == uint16_t(block.outputSize - 1)) outputFree = block.outputSize;
        return;
    }
    bool mostlyFree = block.outputSize != 0 && uint32_t{block.outputFree} * 100 / block.outputSize > kFullPercent;
    outputFree = mostlyFree ? kFossilBufferSize : 0;
}

void FlushBuffers(PortRecord& port, Buffers which) {
    SetCommStatus(kSuccess);
    if (uint8_t(which) & uint8_t(Buffers::Input)) Call(kPurgeInput, port);
    if (uint8_t(which) & uint8_t(Buffers::Output)) Call(kPurgeOutput, port);
}

// The FOSSIL owns the interrupt and the UART, so these have nothing to do.
void HookInterrupts(PortRecord&, VectorAction) {}
void UnhookInterrupts(PortRecord&, VectorAction) {}
void SaveUartState(PortRecord&, UartState&) {}
void RestoreUartState(PortRecord&, const UartState&) {}

void TransmitBreak(PortRecord& port) { Unsupported(port); }
void SetFlowChars(PortRecord& port, uint8_t, uint8_t, ResumeSending) { Unsupported(port); }
// Slot 18. The driver's own reports go through the table (comm::ReportPortError).
void ReportPortError(PortRecord&, uint16_t code) { SetCommStatus(code); }
void SetPortResources(uint8_t, uint16_t, uint8_t, uint8_t) { SetCommStatus(kFossilUnsupported); }

// Slot 10 is the one exception: the FOSSIL has no transmitter of ours to kick,
// and activation leaves the slot holding what it held (the UART driver's kick
// once that driver has been active).
struct KeepHeld {};
constexpr KeepHeld KickTransmitter{};

template <typename Slot, typename Operation>
void FillSlot(Slot& slot, Operation operation) {
    slot = operation;
}
template <typename Slot>
void FillSlot(Slot&, KeepHeld) {}

// Every slot from the one list, each from this driver's function of the slot's
// name; qualified, so a slot without one does not compile (unqualified, the
// table's own call-through would be found).
#define FOSSIL_OPERATION_FILL(Name, member, Result, parameters, arguments) FillSlot(set.member, fossil::Name);

// Starts from the table as it is, for the slot that keeps its content.
PortOperations FossilOperations() {
    PortOperations set = CurrentPortOperations();
    COMM_PORT_OPERATIONS(FOSSIL_OPERATION_FILL)
    return set;
}

}  // namespace

bool BaudCode(uint32_t baud, uint8_t& code) {
    for (const RateCode& rate : kRateCodes) {
        if (rate.quotient != baud / 10) continue;
        code = rate.code;
        return true;
    }
    return false;
}

uint32_t BaudOfCode(uint8_t code) {
    for (const RateCode& rate : kRateCodes)
        if (rate.code == (code & kBaudCodeMask)) return uint32_t{rate.quotient} * 10;
    return 0;
}

void OpenPortAsIs(PortRecord*& port, uint8_t comIndex, uint16_t, uint16_t) {
    SetCommStatus(kSuccess);
    port = nullptr;
    pc::Registers answer;
    answer.SetAh(kInitialise);
    answer.dx = comIndex;
    pc::Intr(kFossilVector, answer);
    if (answer.ax != kFossilSignature) {
        SetCommStatus(kNoFossil);
        return;
    }
    PortRecord* opening = NewPortRecord();
    if (!opening) {
        Call(kDeinitialise, comIndex);
        SetCommStatus(kNoMemory);
        return;
    }
    uint8_t position = FreePosition(kFirstFossilPosition, kLastFossilPosition);
    if (position == 0) {
        DeletePortRecord(opening);
        Call(kDeinitialise, comIndex);
        SetCommStatus(kNoFreePosition);
        return;
    }
    InitialiseRecord(*opening, comIndex, position);
    PortAt(position) = opening;
    fossil::GetLineParams(*opening, opening->baud, opening->parity, opening->dataBits, opening->stopBits,
                          ParamSource::Hardware);
    port = opening;
}

void OpenPortWithLine(PortRecord*& port, uint8_t comIndex, uint32_t baud, Parity parity, uint8_t dataBits,
                      uint8_t stopBits, uint16_t inputSize, uint16_t outputSize, uint16_t options) {
    OpenWithLine({fossil::OpenPortAsIs, fossil::SetLineParams, fossil::ClosePort}, port, comIndex, baud, parity,
                 dataBits, stopBits, inputSize, outputSize, options);
}

void ClosePort(PortRecord*& port) {
    SetCommStatus(kSuccess);
    if (!port) return;
    Call(kDeinitialise, *port);
    PortRecord*& slot = PortAt(port->tablePosition);
    DeletePortRecord(port);
    slot = nullptr;
}

void ActivateFossilDriver() { InstallPortOperations(FossilOperations()); }

}  // namespace comm::fossil
