#pragma once
#include <cstdint>
#include <functional>

#include "comm/PortRecord.h"

// The table of port operations that the active driver fills. Nobody above the
// port layer calls a driver directly; they call the free functions below, which
// go through the table. Activating a driver replaces the whole set at once.
namespace comm {

enum class ParamSource : uint8_t { Record, Hardware };
enum class VectorAction : uint8_t { Keep, Change };  // Hook: set ours; Unhook: restore the saved one
enum class FlowSwitch : uint8_t { Off, On };
enum class ResumeSending : uint8_t { No, Yes };
enum class Buffers : uint8_t { Input = 1, Output = 2, Both = 3 };

inline constexpr int kPortOperationSlots = 29;

// One member per slot, in slot order.
struct PortOperations {
    std::function<void(PortRecord*& port, uint8_t comIndex, uint32_t baud, Parity parity, uint8_t dataBits,
                       uint8_t stopBits, uint16_t inputSize, uint16_t outputSize, uint16_t options)>
        openPortWithLine;                                                                             // 0
    std::function<void(PortRecord*& port, uint8_t comIndex, uint16_t inputSize, uint16_t outputSize)>
        openPortAsIs;                                                                                 // 1
    std::function<void(PortRecord*& port)> closePort;                                                 // 2
    std::function<void(PortRecord& port, uint32_t baud, Parity parity, uint8_t dataBits, uint8_t stopBits)>
        setLineParams;                                                                                // 3
    std::function<void(PortRecord& port, uint32_t& baud, Parity& parity, uint8_t& dataBits, uint8_t& stopBits,
                       ParamSource source)>
        getLineParams;                                                                                // 4
    std::function<void(PortRecord& port, bool dtr, bool rts)> setModemLines;                         // 5
    std::function<void(PortRecord& port, bool& dtr, bool& rts)> getModemLines;                       // 6
    std::function<void(PortRecord& port, uint8_t& character)> takeChar;                              // 7
    std::function<void(PortRecord& port, uint8_t& character, uint16_t n)> lookAheadChar;             // 8
    std::function<void(PortRecord& port, uint8_t character)> sendChar;                               // 9
    std::function<void(PortRecord& port)> kickTransmitter;                                           // 10
    std::function<bool(PortRecord& port)> charWaiting;                                               // 11
    std::function<bool(PortRecord& port)> roomToSend;                                                // 12
    std::function<void(PortRecord& port)> transmitBreak;                                             // 13
    std::function<void(PortRecord& port, VectorAction setVector)> hookInterrupts;                    // 14
    std::function<void(PortRecord& port, VectorAction restoreVector)> unhookInterrupts;              // 15
    std::function<void(PortRecord& port, UartState& state)> saveUartState;                           // 16
    std::function<void(PortRecord& port, const UartState& state)> restoreUartState;                  // 17
    std::function<void(PortRecord& port, uint16_t code)> reportPortError;                            // 18
    std::function<uint8_t(PortRecord& port)> readLineStatus;                                         // 19
    std::function<uint8_t(PortRecord& port)> readModemStatus;                                        // 20
    std::function<void(PortRecord& port, FlowSwitch enable, uint16_t holdThreshold, uint16_t releaseThreshold,
                       uint16_t options)>
        setHardwareFlow;                                                                              // 21
    std::function<uint8_t(PortRecord& port)> hardwareFlowState;                                      // 22
    std::function<void(PortRecord& port, FlowSwitch enable, uint16_t xoffThreshold, uint16_t xonThreshold,
                       uint8_t options)>
        setSoftwareFlow;                                                                              // 23
    std::function<uint8_t(PortRecord& port)> softwareFlowState;                                      // 24
    std::function<void(PortRecord& port, uint8_t xon, uint8_t xoff, ResumeSending resume)> setFlowChars;  // 25
    std::function<void(PortRecord& port, uint16_t& inputFree, uint16_t& outputFree, uint16_t& inputUsed,
                       uint16_t& outputUsed)>
        bufferCounts;                                                                                 // 26
    std::function<void(PortRecord& port, Buffers which)> flushBuffers;                              // 27
    std::function<void(uint8_t comIndex, uint16_t baseAddress, uint8_t irq, uint8_t vector)>
        setPortResources;                                                                             // 28
};

// Back to power-on: every slot but ReportPortError reports kNoDriver.
void InstallStubOperations();
// The set before any driver: the stubs and the plain ReportPortError.
PortOperations StubOperations();
// Replaces every slot at once (a driver's activation; tests install fakes).
void InstallPortOperations(const PortOperations& operations);
const PortOperations& CurrentPortOperations();

// Calls through the table, one per slot.
void OpenPortWithLine(PortRecord*& port, uint8_t comIndex, uint32_t baud, Parity parity, uint8_t dataBits,
                      uint8_t stopBits, uint16_t inputSize, uint16_t outputSize, uint16_t options);
void OpenPortAsIs(PortRecord*& port, uint8_t comIndex, uint16_t inputSize, uint16_t outputSize);
void ClosePort(PortRecord*& port);
void SetLineParams(PortRecord& port, uint32_t baud, Parity parity, uint8_t dataBits, uint8_t stopBits);
void GetLineParams(PortRecord& port, uint32_t& baud, Parity& parity, uint8_t& dataBits, uint8_t& stopBits,
                   ParamSource source);
void SetModemLines(PortRecord& port, bool dtr, bool rts);
void GetModemLines(PortRecord& port, bool& dtr, bool& rts);
void TakeChar(PortRecord& port, uint8_t& character);
void LookAheadChar(PortRecord& port, uint8_t& character, uint16_t n);
void SendChar(PortRecord& port, uint8_t character);
void KickTransmitter(PortRecord& port);
bool CharWaiting(PortRecord& port);
bool RoomToSend(PortRecord& port);
void TransmitBreak(PortRecord& port);
void HookInterrupts(PortRecord& port, VectorAction setVector);
void UnhookInterrupts(PortRecord& port, VectorAction restoreVector);
void SaveUartState(PortRecord& port, UartState& state);
void RestoreUartState(PortRecord& port, const UartState& state);
void ReportPortError(PortRecord& port, uint16_t code);
uint8_t ReadLineStatus(PortRecord& port);
uint8_t ReadModemStatus(PortRecord& port);
void SetHardwareFlow(PortRecord& port, FlowSwitch enable, uint16_t holdThreshold, uint16_t releaseThreshold,
                     uint16_t options);
uint8_t HardwareFlowState(PortRecord& port);
void SetSoftwareFlow(PortRecord& port, FlowSwitch enable, uint16_t xoffThreshold, uint16_t xonThreshold,
                     uint8_t options);
uint8_t SoftwareFlowState(PortRecord& port);
void SetFlowChars(PortRecord& port, uint8_t xon, uint8_t xoff, ResumeSending resume);
void BufferCounts(PortRecord& port, uint16_t& inputFree, uint16_t& outputFree, uint16_t& inputUsed,
                  uint16_t& outputUsed);
void FlushBuffers(PortRecord& port, Buffers which);
void SetPortResources(uint8_t comIndex, uint16_t baseAddress, uint8_t irq, uint8_t vector);

}  // namespace comm
