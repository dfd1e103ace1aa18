#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "pc/clock/Clock.h"
#include "pc/machine/FarPtr.h"
#include "pc/machine/IdleWaiter.h"
#include "pc/machine/Registers.h"

// The CPU-side model of the stand-in PC: interrupt vectors and native handlers,
// the interrupt flag, hardware interrupt delivery, the I/O port bus and the check
// points at which the outside world (time, host input, devices) is looked at.
// Everything runs on the program's one thread.
namespace pc {

// ---- Interrupt vectors and native handlers ----------------------------------

// A native handler: a plain function and the context it was registered with.
// Every interrupt an entry serves calls it, so it is no std::function; what it
// needs is the caller's to keep alive while it is registered.
class NativeHandler {
public:
    using WithContext = void (*)(void* context, Registers& registers);
    using Plain = void (*)(Registers& registers);

    constexpr NativeHandler() = default;
    constexpr NativeHandler(WithContext function, void* context) : function_(function), context_(context) {}
    NativeHandler(Plain function) : function_(CallPlain), context_(reinterpret_cast<void*>(function)) {}

    explicit operator bool() const { return function_ != nullptr; }
    void operator()(Registers& registers) const { function_(context_, registers); }

private:
    static void CallPlain(void* function, Registers& registers) { reinterpret_cast<Plain>(function)(registers); }

    WithContext function_ = nullptr;
    void* context_ = nullptr;
};

namespace detail {
template <void (*kServe)(uint8_t), size_t... kNumbers>
constexpr std::array<NativeHandler, sizeof...(kNumbers)> NumberedHandlers(std::index_sequence<kNumbers...>) {
    return {NativeHandler([](void*, Registers&) { kServe(uint8_t(kNumbers)); }, nullptr)...};
}
}  // namespace detail

// Entries that differ only in the number they serve (a driver's IRQ lines,
// its interrupt slots): entry n calls kServe(n).
template <void (*kServe)(uint8_t), size_t kCount>
inline constexpr std::array<NativeHandler, kCount> kNumberedHandlers =
    detail::NumberedHandlers<kServe>(std::make_index_sequence<kCount>());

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

inline void DisableInterrupts();  // CLI
inline void EnableInterrupts();   // STI; a check point
inline bool InterruptsEnabled();

// The interrupt controller as the CPU sees it: when the CPU takes the
// interrupt, the vector it acknowledges with. A plain function, handed back
// the context it was attached with: it runs for every hardware interrupt.
struct InterruptController {
    uint8_t (*acknowledge)(void* context) = nullptr;
    void* context = nullptr;
};
void AttachInterruptController(InterruptController controller);
bool HasInterruptController();
// The controller's output (INTR), which it sets after every change of its
// state; the CPU looks at it at every check point.
void SetInterruptRequest(bool raised);

// ---- I/O ports --------------------------------------------------------------

// One I/O port as a device answers it: plain functions for its register's
// read and write, handed the device they belong to and the machine time. A
// port access makes one table lookup and one call; a device may give each of
// its registers a function of its own. The device keeps the IoPort as long
// as it is claimed.
struct IoPort {
    uint8_t (*read)(void* device, uint16_t port, uint64_t nowUs);
    void (*write)(void* device, uint16_t port, uint8_t value, uint64_t nowUs);
    void* device;
};

// The IoPort of a device that answers all its ports with ReadPort and
// WritePort, and takes the time from the clock when it needs it.
template <class Device>
IoPort PortsOf(Device& device) {
    return {[](void* self, uint16_t port, uint64_t) { return static_cast<Device*>(self)->ReadPort(port); },
            [](void* self, uint16_t port, uint8_t value, uint64_t) {
                static_cast<Device*>(self)->WritePort(port, value);
            },
            &device};
}

// Each of count ports from first answered by the same IoPort.
void ClaimPorts(uint16_t first, uint16_t count, const IoPort* io);
void ReleasePorts(uint16_t first, uint16_t count);
inline uint8_t InPort(uint16_t port);  // an unclaimed port reads FFh
inline void OutPort(uint16_t port, uint8_t value);

// ---- Time-driven devices and the host -----------------------------

// A device whose state changes with machine time (a UART's character timer).
class TimedDevice {
public:
    virtual ~TimedDevice() = default;
    // The machine time, in microseconds, of its next change; UINT64_MAX for none.
    virtual uint64_t NextDeadlineUs() = 0;
    // Brings the device up to the machine time now.
    virtual void AdvanceTo(uint64_t nowUs) = 0;
    // Whether a sleeping host must wake for the deadline. One whose change only
    // the program's next look can see (the tick count in memory) keeps its
    // deadline for the check points and the virtual clock's idle step alone.
    virtual bool WakesHost() const { return true; }
};
void AddTimedDevice(TimedDevice* device);
// A device whose next deadline moved for a reason other than time or a port
// access (its line delivered a byte) says so here.
void DeadlinesChanged();
// A device's next deadline may now be as early as this (cheaper than asking
// every device again after a port access).
void DeadlineAt(uint64_t us);
void RemoveTimedDevice(TimedDevice* device);

// The host the machine is attached to (its event loop); none: no host events
// and no sleeping.
void AttachIdleWaiter(IdleWaiter* waiter);

// The program held the bus for this long (an I/O-delay write): machine time
// moves on by it, and once that puts it two milliseconds or more ahead of the
// host's clock, the next check point sleeps the host until it catches up
// (waking for host input meanwhile). A loop of such writes stands for machine
// time and costs the host almost nothing.
void TakeBusTime(uint64_t us);

// ---- Check points and idling ------------------------------------------------

// A read of the tick count or the midnight flag (TickCountRead) always looks
// at time; another read of the BIOS data area (BiosDataRead) as often as any
// check point.
enum class CheckPointKind { PortAccess, InterruptFlag, SoftwareInterrupt, BiosDataRead, TickCountRead, FarCall };

// Brings time, devices and host input up to date and delivers a pending hardware
// interrupt while the interrupt flag is set.
inline void CheckPoint(CheckPointKind kind);
// The program gives up its time slice. While it has work (an interrupt just
// taken or pending, input it took and has not had a pass to look at, a device
// with something due) this returns at once; once it only polls, the machine
// sleeps until host input, a host stream that can take output again, or the
// next deadline (the timer tick, a device's), then checks.
void Yield();
// The program took a byte or a key from a device (a UART's receiver, the
// BIOS keyboard buffer). A program may take a whole burst at once (a receive
// interrupt drains the FIFO into its own buffer) and then look at one key per
// pass of its wait, yielding on every pass: each byte taken buys the passes
// that handle it, so the machine does not sleep with keys in the program's
// buffer.
void NoteInputTaken();

// Something to run at every check point before interrupts are looked at (the
// BIOS timer tick uses it to keep the tick count current).
void AddCheckPointHook(std::function<void()> hook);

// ---- Power --------------------------------------------------------------------

// Forgets every handler, device, hook and the idle waiter, and clears memory.
void ResetMachine();

// ---- The hot paths, inline where the program calls them ---------------------

// A driver sends a character with about a dozen port accesses and an STI:
// each is a table lookup, the register's own function and a check point that
// nearly always finds nothing to do, kept inline at the caller. What they
// rarely need is out of line in Machine.cpp.
namespace detail {

// What every check point looks at, at a fixed address. IF, the controller's
// INTR and whether a look is under way lie side by side, so that one
// comparison asks all three.
struct CheckPointState {
    struct {
        bool flag = true;         // IF: 1 = hardware interrupts are taken
        bool request = false;     // the controller's INTR output, 1 = an interrupt awaits acknowledge
        bool outsideLook = true;  // 0 while a look runs: no interrupt is taken and no look starts within it
        bool unused = false;
    } interrupts;
    unsigned checkPointsUntilLook = 1;  // a look at time, host and devices is due when this reaches 0
};
extern CheckPointState checkPoints;

// The IoPort that answers each of the 65,536 ports: the device that claimed
// it, or while ports are traced, the tracer in front of it.
extern std::array<const IoPort*, 0x10000> portTable;
// Port tracing started or stopped (the trace says so): every port is routed
// through the tracer, or straight to its device again.
void PortTracingChanged();

[[gnu::noinline]] void Look(CheckPointKind kind);
[[gnu::noinline]] void DeliverInterrupts();

// IF set, INTR raised and no look under way: the CPU takes an interrupt now.
inline bool TakesInterrupt() {
    constexpr uint32_t kAll = std::bit_cast<uint32_t>(std::array<bool, 4>{true, true, true, false});
    return std::bit_cast<uint32_t>(checkPoints.interrupts) == kAll;
}

[[gnu::always_inline]] inline void PassCheckPoint(CheckPointKind kind) {
    CheckPointState& state = checkPoints;
    if (kind == CheckPointKind::TickCountRead) state.checkPointsUntilLook = 1;
    if (--state.checkPointsUntilLook == 0) [[unlikely]]
        Look(kind);
    if (TakesInterrupt()) [[unlikely]]
        DeliverInterrupts();
}

[[gnu::always_inline]] inline uint8_t ReadDevice(uint16_t port) {
    const IoPort& io = *portTable[port];
    return io.read(io.device, port, clock::RecentNowUs());
}

[[gnu::always_inline]] inline void WriteDevice(uint16_t port, uint8_t value) {
    const IoPort& io = *portTable[port];
    io.write(io.device, port, value, clock::RecentNowUs());
}

}  // namespace detail

inline void DisableInterrupts() { detail::checkPoints.interrupts.flag = false; }
inline bool InterruptsEnabled() { return detail::checkPoints.interrupts.flag; }

// The door sets IF again after every character it hands the driver.
[[gnu::always_inline]] inline void EnableInterrupts() {
    detail::checkPoints.interrupts.flag = true;
    detail::PassCheckPoint(CheckPointKind::InterruptFlag);
}

inline void CheckPoint(CheckPointKind kind) { detail::PassCheckPoint(kind); }

// A traced access reaches its device through the tracer's IoPort, so that an
// untraced one asks nothing about the trace.
[[gnu::always_inline]] inline uint8_t InPort(uint16_t port) {
    uint8_t value = detail::ReadDevice(port);
    detail::PassCheckPoint(CheckPointKind::PortAccess);
    return value;
}

[[gnu::always_inline]] inline void OutPort(uint16_t port, uint8_t value) {
    detail::WriteDevice(port, value);
    detail::PassCheckPoint(CheckPointKind::PortAccess);
}

}  // namespace pc
