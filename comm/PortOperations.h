#pragma once
#include <cstdint>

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

// The one list of the 29 slots, in slot order: X(Name, member, result,
// (parameters), (arguments)). The table's members, the call-through functions,
// the stubs and a driver's declarations are all made from it.
#define COMM_PORT_OPERATIONS(X)                                                                                       \
    X(OpenPortWithLine, openPortWithLine, void,                                                                      \
      (PortRecord * &port, uint8_t comIndex, uint32_t baud, Parity parity, uint8_t dataBits, uint8_t stopBits,        \
       uint16_t inputSize, uint16_t outputSize, uint16_t options),                                                    \
      (port, comIndex, baud, parity, dataBits, stopBits, inputSize, outputSize, options))                            \
    X(OpenPortAsIs, openPortAsIs, void, (PortRecord * &port, uint8_t comIndex, uint16_t inputSize, uint16_t outputSize), \
      (port, comIndex, inputSize, outputSize))                                                                        \
    X(ClosePort, closePort, void, (PortRecord * &port), (port))                                                       \
    X(SetLineParams, setLineParams, void,                                                                            \
      (PortRecord & port, uint32_t baud, Parity parity, uint8_t dataBits, uint8_t stopBits),                          \
      (port, baud, parity, dataBits, stopBits))                                                                       \
    X(GetLineParams, getLineParams, void,                                                                            \
      (PortRecord & port, uint32_t & baud, Parity & parity, uint8_t & dataBits, uint8_t & stopBits,                   \
       ParamSource source),                                                                                           \
      (port, baud, parity, dataBits, stopBits, source))                                                               \
    X(SetModemLines, setModemLines, void, (PortRecord & port, bool dtr, bool rts), (port, dtr, rts))                  \
    X(GetModemLines, getModemLines, void, (PortRecord & port, bool& dtr, bool& rts), (port, dtr, rts))                \
    X(TakeChar, takeChar, void, (PortRecord & port, uint8_t & character), (port, character))                          \
    X(LookAheadChar, lookAheadChar, void, (PortRecord & port, uint8_t & character, uint16_t n), (port, character, n)) \
    X(SendChar, sendChar, void, (PortRecord & port, uint8_t character), (port, character))                            \
    X(KickTransmitter, kickTransmitter, void, (PortRecord & port), (port))                                            \
    X(CharWaiting, charWaiting, bool, (PortRecord & port), (port))                                                    \
    X(RoomToSend, roomToSend, bool, (PortRecord & port), (port))                                                      \
    X(TransmitBreak, transmitBreak, void, (PortRecord & port), (port))                                                \
    X(HookInterrupts, hookInterrupts, void, (PortRecord & port, VectorAction setVector), (port, setVector))           \
    X(UnhookInterrupts, unhookInterrupts, void, (PortRecord & port, VectorAction restoreVector),                      \
      (port, restoreVector))                                                                                          \
    X(SaveUartState, saveUartState, void, (PortRecord & port, UartState & state), (port, state))                      \
    X(RestoreUartState, restoreUartState, void, (PortRecord & port, const UartState& state), (port, state))           \
    X(ReportPortError, reportPortError, void, (PortRecord & port, uint16_t code), (port, code))                       \
    X(ReadLineStatus, readLineStatus, uint8_t, (PortRecord & port), (port))                                           \
    X(ReadModemStatus, readModemStatus, uint8_t, (PortRecord & port), (port))                                         \
    X(SetHardwareFlow, setHardwareFlow, void,                                                                        \
      (PortRecord & port, FlowSwitch enable, uint16_t holdThreshold, uint16_t releaseThreshold, uint16_t options),    \
      (port, enable, holdThreshold, releaseThreshold, options))                                                       \
    X(HardwareFlowState, hardwareFlowState, uint8_t, (PortRecord & port), (port))                                     \
    X(SetSoftwareFlow, setSoftwareFlow, void,                                                                        \
      (PortRecord & port, FlowSwitch enable, uint16_t xoffThreshold, uint16_t xonThreshold, uint8_t options),         \
      (port, enable, xoffThreshold, xonThreshold, options))                                                           \
    X(SoftwareFlowState, softwareFlowState, uint8_t, (PortRecord & port), (port))                                     \
    X(SetFlowChars, setFlowChars, void, (PortRecord & port, uint8_t xon, uint8_t xoff, ResumeSending resume),         \
      (port, xon, xoff, resume))                                                                                      \
    X(BufferCounts, bufferCounts, void,                                                                              \
      (PortRecord & port, uint16_t & inputFree, uint16_t & outputFree, uint16_t & inputUsed, uint16_t & outputUsed),  \
      (port, inputFree, outputFree, inputUsed, outputUsed))                                                           \
    X(FlushBuffers, flushBuffers, void, (PortRecord & port, Buffers which), (port, which))                            \
    X(SetPortResources, setPortResources, void, (uint8_t comIndex, uint16_t baseAddress, uint8_t irq, uint8_t vector), \
      (comIndex, baseAddress, irq, vector))

#define COMM_PORT_OPERATION_MEMBER(Name, member, Result, parameters, arguments) Result(*member) parameters = nullptr;
#define COMM_PORT_OPERATION_DECLARATION(Name, member, Result, parameters, arguments) Result Name parameters;
// A driver's whole set, from its functions of the slots' names.
#define COMM_PORT_OPERATION_FILL(Name, member, Result, parameters, arguments) set.member = Name;

// One member per slot, in slot order. Plain function pointers: every character
// sent goes through several slots, and a driver's operations are free functions.
struct PortOperations {
    COMM_PORT_OPERATIONS(COMM_PORT_OPERATION_MEMBER)
};
static_assert(sizeof(PortOperations) == kPortOperationSlots * sizeof(void (*)()));

// Back to power-on: every slot but ReportPortError reports kNoDriver.
void InstallStubOperations();
// The set before any driver: the stubs and the plain ReportPortError.
PortOperations StubOperations();
// Replaces every slot at once (a driver's activation; tests install fakes).
void InstallPortOperations(const PortOperations& operations);
const PortOperations& CurrentPortOperations();

// Calls through the table, one per slot.
COMM_PORT_OPERATIONS(COMM_PORT_OPERATION_DECLARATION)

}  // namespace comm
