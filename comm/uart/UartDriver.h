#pragma once
#include <cstdint>

#include "comm/PortOperations.h"
#include "comm/PortRecord.h"

// The UART driver: programs an 8250/16450/16550 directly and serves its
// interrupt. Its operations fill the port operation table; the kit calls the
// detection routines (UartDetect.h) and the address table directly.
namespace comm::uart {

// Power-on: clears the slot flags, registers the eight interrupt entries, resets
// the address table and activates the driver.
void InstallUartDriver();
// Puts this driver's operations into all 29 slots.
void ActivateUartDriver();
PortOperations UartOperations();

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

// The divisor latch value for a baud rate in 10..115200.
uint16_t DivisorFor(uint32_t baud);

}  // namespace comm::uart
