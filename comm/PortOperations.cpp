#include "comm/PortOperations.h"

#include "comm/CommStatus.h"

namespace comm {
namespace {

PortOperations& Table() {
    static PortOperations* table = new PortOperations(StubOperations());
    return *table;
}

void NoDriver() { SetCommStatus(kNoDriver); }

}  // namespace

PortOperations StubOperations() {
    PortOperations stubs;
    stubs.openPortWithLine = [](PortRecord*&, uint8_t, uint32_t, Parity, uint8_t, uint8_t, uint16_t, uint16_t,
                                uint16_t) { NoDriver(); };
    stubs.openPortAsIs = [](PortRecord*&, uint8_t, uint16_t, uint16_t) { NoDriver(); };
    stubs.closePort = [](PortRecord*&) { NoDriver(); };
    stubs.setLineParams = [](PortRecord&, uint32_t, Parity, uint8_t, uint8_t) { NoDriver(); };
    stubs.getLineParams = [](PortRecord&, uint32_t&, Parity&, uint8_t&, uint8_t&, ParamSource) { NoDriver(); };
    stubs.setModemLines = [](PortRecord&, bool, bool) { NoDriver(); };
    stubs.getModemLines = [](PortRecord&, bool&, bool&) { NoDriver(); };
    stubs.takeChar = [](PortRecord&, uint8_t&) { NoDriver(); };
    stubs.lookAheadChar = [](PortRecord&, uint8_t&, uint16_t) { NoDriver(); };
    stubs.sendChar = [](PortRecord&, uint8_t) { NoDriver(); };
    stubs.kickTransmitter = [](PortRecord&) { NoDriver(); };
    stubs.charWaiting = [](PortRecord&) {
        NoDriver();
        return false;
    };
    stubs.roomToSend = [](PortRecord&) {
        NoDriver();
        return false;
    };
    stubs.transmitBreak = [](PortRecord&) { NoDriver(); };
    stubs.hookInterrupts = [](PortRecord&, VectorAction) { NoDriver(); };
    stubs.unhookInterrupts = [](PortRecord&, VectorAction) { NoDriver(); };
    stubs.saveUartState = [](PortRecord&, UartState&) { NoDriver(); };
    stubs.restoreUartState = [](PortRecord&, const UartState&) { NoDriver(); };
    stubs.reportPortError = [](PortRecord&, uint16_t code) { SetCommStatus(code); };
    stubs.readLineStatus = [](PortRecord&) {
        NoDriver();
        return uint8_t{0};
    };
    stubs.readModemStatus = [](PortRecord&) {
        NoDriver();
        return uint8_t{0};
    };
    stubs.setHardwareFlow = [](PortRecord&, FlowSwitch, uint16_t, uint16_t, uint16_t) { NoDriver(); };
    stubs.hardwareFlowState = [](PortRecord&) {
        NoDriver();
        return uint8_t{0};
    };
    stubs.setSoftwareFlow = [](PortRecord&, FlowSwitch, uint16_t, uint16_t, uint8_t) { NoDriver(); };
    stubs.softwareFlowState = [](PortRecord&) {
        NoDriver();
        return uint8_t{0};
    };
    stubs.setFlowChars = [](PortRecord&, uint8_t, uint8_t, ResumeSending) { NoDriver(); };
    stubs.bufferCounts = [](PortRecord&, uint16_t&, uint16_t&, uint16_t&, uint16_t&) { NoDriver(); };
    stubs.flushBuffers = [](PortRecord&, Buffers) { NoDriver(); };
    stubs.setPortResources = [](uint8_t, uint16_t, uint8_t, uint8_t) { NoDriver(); };
    return stubs;
}

void InstallStubOperations() { Table() = StubOperations(); }
void InstallPortOperations(const PortOperations& operations) { Table() = operations; }
const PortOperations& CurrentPortOperations() { return Table(); }

void OpenPortWithLine(PortRecord*& port, uint8_t comIndex, uint32_t baud, Parity parity, uint8_t dataBits,
                      uint8_t stopBits, uint16_t inputSize, uint16_t outputSize, uint16_t options) {
    Table().openPortWithLine(port, comIndex, baud, parity, dataBits, stopBits, inputSize, outputSize, options);
}
void OpenPortAsIs(PortRecord*& port, uint8_t comIndex, uint16_t inputSize, uint16_t outputSize) {
    Table().openPortAsIs(port, comIndex, inputSize, outputSize);
}
void ClosePort(PortRecord*& port) { Table().closePort(port); }
void SetLineParams(PortRecord& port, uint32_t baud, Parity parity, uint8_t dataBits, uint8_t stopBits) {
    Table().setLineParams(port, baud, parity, dataBits, stopBits);
}
void GetLineParams(PortRecord& port, uint32_t& baud, Parity& parity, uint8_t& dataBits, uint8_t& stopBits,
                   ParamSource source) {
    Table().getLineParams(port, baud, parity, dataBits, stopBits, source);
}
void SetModemLines(PortRecord& port, bool dtr, bool rts) { Table().setModemLines(port, dtr, rts); }
void GetModemLines(PortRecord& port, bool& dtr, bool& rts) { Table().getModemLines(port, dtr, rts); }
void TakeChar(PortRecord& port, uint8_t& character) { Table().takeChar(port, character); }
void LookAheadChar(PortRecord& port, uint8_t& character, uint16_t n) { Table().lookAheadChar(port, character, n); }
void SendChar(PortRecord& port, uint8_t character) { Table().sendChar(port, character); }
void KickTransmitter(PortRecord& port) { Table().kickTransmitter(port); }
bool CharWaiting(PortRecord& port) { return Table().charWaiting(port); }
bool RoomToSend(PortRecord& port) { return Table().roomToSend(port); }
void TransmitBreak(PortRecord& port) { Table().transmitBreak(port); }
void HookInterrupts(PortRecord& port, VectorAction setVector) { Table().hookInterrupts(port, setVector); }
void UnhookInterrupts(PortRecord& port, VectorAction restoreVector) { Table().unhookInterrupts(port, restoreVector); }
void SaveUartState(PortRecord& port, UartState& state) { Table().saveUartState(port, state); }
void RestoreUartState(PortRecord& port, const UartState& state) { Table().restoreUartState(port, state); }
void ReportPortError(PortRecord& port, uint16_t code) { Table().reportPortError(port, code); }
uint8_t ReadLineStatus(PortRecord& port) { return Table().readLineStatus(port); }
uint8_t ReadModemStatus(PortRecord& port) { return Table().readModemStatus(port); }
void SetHardwareFlow(PortRecord& port, FlowSwitch enable, uint16_t holdThreshold, uint16_t releaseThreshold,
                     uint16_t options) {
    Table().setHardwareFlow(port, enable, holdThreshold, releaseThreshold, options);
}
uint8_t HardwareFlowState(PortRecord& port) { return Table().hardwareFlowState(port); }
void SetSoftwareFlow(PortRecord& port, FlowSwitch enable, uint16_t xoffThreshold, uint16_t xonThreshold,
                     uint8_t options) {
    Table().setSoftwareFlow(port, enable, xoffThreshold, xonThreshold, options);
}
uint8_t SoftwareFlowState(PortRecord& port) { return Table().softwareFlowState(port); }
void SetFlowChars(PortRecord& port, uint8_t xon, uint8_t xoff, ResumeSending resume) {
    Table().setFlowChars(port, xon, xoff, resume);
}
void BufferCounts(PortRecord& port, uint16_t& inputFree, uint16_t& outputFree, uint16_t& inputUsed,
                  uint16_t& outputUsed) {
    Table().bufferCounts(port, inputFree, outputFree, inputUsed, outputUsed);
}
void FlushBuffers(PortRecord& port, Buffers which) { Table().flushBuffers(port, which); }
void SetPortResources(uint8_t comIndex, uint16_t baseAddress, uint8_t irq, uint8_t vector) {
    Table().setPortResources(comIndex, baseAddress, irq, vector);
}

}  // namespace comm
