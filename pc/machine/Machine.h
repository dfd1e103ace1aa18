#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "pc/machine/FarPtr.h"
#include "pc/machine/Registers.h"

// The CPU-side model of the stand-in PC: interrupt vectors and native handlers,
// the interrupt flag, hardware interrupt delivery, the I/O port bus and the check
// points at which the outside world (time, host input, devices) is looked at.
// Everything runs on the program's one thread.
namespace pc {

// ---- Interrupt vectors and native handlers ----------------------------------

using NativeHandler = std::function<void(Registers&)>;

// Places a native handler at a far address; a vector or a far call that reaches
// this address runs it. Firmware, DOS, drivers and the program's own interrupt
// entries all live at such addresses.
void RegisterNativeHandler(FarPtr address, NativeHandler handler);
// A fresh address for a handler in the firmware's segment.
FarPtr AllocateNativeAddress();
// Shorthand: allocate, register and return the address.
FarPtr AddNativeHandler(NativeHandler handler);

FarPtr GetIntVec(uint8_t vector);
void SetIntVec(uint8_t vector, FarPtr address);

// Software interrupt n, with the vector's handler. A vector that points at no
// native handler behaves as the BIOS default: an IRQ vector sends end-of-interrupt
// to the interrupt controllers, anything else returns at once.
void Intr(uint8_t vector, Registers& registers);
void Intr(uint8_t vector);
// A far call to an entry point (the XMS driver's, for one).
void CallFar(FarPtr address, Registers& registers);

// ---- Interrupt flag and hardware interrupts ---------------------------------

void DisableInterrupts();  // CLI
void EnableInterrupts();   // STI; a check point
bool InterruptsEnabled();

// The interrupt controller as the CPU sees it: whether its output is raised and,
// when the CPU takes the interrupt, the vector it acknowledges with.
struct InterruptController {
    std::function<bool()> pending;
    std::function<uint8_t()> acknowledge;
};
void AttachInterruptController(InterruptController controller);
bool HasInterruptController();

// ---- I/O ports --------------------------------------------------------------

class IoDevice {
public:
    virtual ~IoDevice() = default;
    virtual uint8_t ReadPort(uint16_t port) = 0;
    virtual void WritePort(uint16_t port, uint8_t value) = 0;
};

void ClaimPorts(uint16_t first, uint16_t count, IoDevice* device);
void ReleasePorts(uint16_t first, uint16_t count);
uint8_t InPort(uint16_t port);  // an unclaimed port reads FFh
void OutPort(uint16_t port, uint8_t value);

// ---- Time-driven devices and host event sources -----------------------------

// A device whose state changes with machine time (a UART's character timer).
class TimedDevice {
public:
    virtual ~TimedDevice() = default;
    // The machine time, in microseconds, of its next change; UINT64_MAX for none.
    virtual uint64_t NextDeadlineUs() = 0;
    // Brings the device up to the machine time now.
    virtual void AdvanceTo(uint64_t nowUs) = 0;
};
void AddTimedDevice(TimedDevice* device);
// A device whose next deadline moved for a reason other than time or a port
// access (its line delivered a byte) says so here.
void DeadlinesChanged();
// A device's next deadline may now be as early as this (cheaper than asking
// every device again after a port access).
void DeadlineAt(uint64_t us);
void RemoveTimedDevice(TimedDevice* device);

// Something on the host that feeds the machine (a terminal, a socket).
struct HostWait {
    int descriptor = -1;
    bool readable = false;
    bool writable = false;
};
class HostSource {
public:
    virtual ~HostSource() = default;
    // What the source waits for while the machine idles.
    virtual void AddWaits(std::function<void(HostWait)> add) = 0;
    // Moves whatever is ready now, without blocking.
    virtual void Service() = 0;
};
void AddHostSource(HostSource* source);
void RemoveHostSource(HostSource* source);

// ---- Check points and idling ------------------------------------------------

enum class CheckPointKind { PortAccess, InterruptFlag, SoftwareInterrupt, BiosDataRead, FarCall };

// Brings time, devices and host input up to date and delivers a pending hardware
// interrupt while the interrupt flag is set.
void CheckPoint(CheckPointKind kind);
// The CPU has nothing to do: sleep until host input, a host stream that can take
// output again, or the next deadline (the timer tick, a device's), then check.
void Yield();

// Something to run at every check point before interrupts are looked at (the
// BIOS timer tick uses it to keep the tick count current).
void AddCheckPointHook(std::function<void()> hook);

// ---- Power --------------------------------------------------------------------

// Forgets every handler, device, source and hook and clears memory.
void ResetMachine();

}  // namespace pc
