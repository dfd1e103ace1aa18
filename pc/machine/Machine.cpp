#include "pc/machine/Machine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pc/clock/Clock.h"
#include "pc/machine/Memory.h"
#include "pc/machine/StopRequest.h"
#include "pc/trace/Trace.h"

namespace pc {
namespace {

// Native handlers sit in the firmware segment from this offset upwards, one
// byte each: an IRET, so the address is real code too.
constexpr uint16_t kFirmwareSegment = 0xF000;
constexpr uint16_t kFirstNativeOffset = 0x1000;
constexpr uint8_t kIretOpcode = 0xCF;
// The firmware segment's handler addresses kept as an index; others go by address.
constexpr uint32_t kFirmwareHandlerSlots = 0x1000;

constexpr uint8_t kMasterCommandPort = 0x20;
constexpr uint8_t kSlaveCommandPort = 0xA0;
constexpr uint8_t kNonSpecificEoi = 0x20;
constexpr uint8_t kOcw3ReadIsr = 0x0B;
constexpr uint8_t kOcw3ReadIrr = 0x0A;
constexpr uint8_t kLevelMask = 0x07;
constexpr uint8_t kSpuriousLevel = 7;

// Host input is looked at no more often than this while the program runs; an
// idle program sleeps in the idle waiter instead.
constexpr uint64_t kHostPollIntervalUs = 1000;
constexpr unsigned kCheckPointsPerLook = 256;
constexpr unsigned kQuietYieldsBeforeSleep = 3;
// Yields that one byte or key taken from a device buys: the kit's key wait
// gives up its time slice twice on the pass that finds a key, and a key that
// starts a terminal sequence is read on another pass.
constexpr uint32_t kYieldsPerInputTaken = 4;
// A program that takes input and then never looks at it (a delay with type-ahead)
// spins at most this many yields before the machine sleeps again.
constexpr uint32_t kMaxYieldsForInput = 4 * 65536;
// An idle wait with nothing at all due still wakes up this often: a
// multitasker's slice, after which a program that polls the clock sees the
// ticks that passed meanwhile.
constexpr uint64_t kMaxIdleUs = 1'000'000;
// Once the host has asked the program to end, its way out (the hang-up, the
// node files written back, the last output drained) polls the tick count;
// its idle waits last a tick at most, so the exit comes within a second.
constexpr uint64_t kMaxIdleWhileStoppingUs = 55'000;
// Bus time the program may run ahead of the host before the host sleeps it
// off: a sleep for every two milliseconds of a delay loop, not for each pass.
constexpr uint64_t kBusTimeBeforeSleepUs = 2000;
// A sleep for a deadline may end this much after it, so that a paced line's
// characters move a few at a time (its UART catches up within its window)
// instead of with a wake-up each; host input still ends a sleep at once. The
// AT BIOS's own wait counts in the real-time clock's 976 us steps.
constexpr uint64_t kDeadlineSlackUs = 1000;

constexpr uint32_t kFirstNativeLinear = uint32_t{kFirmwareSegment} * 16 + kFirstNativeOffset;

// The native handlers by far address. The firmware's own addresses, where
// nearly every handler sits, are an index; others go by linear address. A
// handler is a plain value, copied out before it runs: one that replaces
// itself runs to its end.
class HandlerTable {
public:
    FarPtr Allocate() { return FarPtr{kFirmwareSegment, nextOffset_++}; }

    void Register(uint32_t linear, NativeHandler handler) {
        if (linear < kFirstNativeLinear || linear >= kFirstNativeLinear + kFirmwareHandlerSlots) {
            others_[linear] = handler;
            return;
        }
        if (linear - kFirstNativeLinear >= firmware_.size()) firmware_.resize(linear - kFirstNativeLinear + 1);
        firmware_[linear - kFirstNativeLinear] = handler;
    }

    // An empty handler for an address without one.
    NativeHandler Find(uint32_t linear) const {
        if (linear >= kFirstNativeLinear && linear - kFirstNativeLinear < firmware_.size())
            return firmware_[linear - kFirstNativeLinear];
        auto found = others_.find(linear);
        return found == others_.end() ? NativeHandler{} : found->second;
    }

private:
    std::vector<NativeHandler> firmware_;                 // by offset from F000:kFirstNativeOffset
    std::unordered_map<uint32_t, NativeHandler> others_;  // elsewhere, by linear address
    uint16_t nextOffset_ = kFirstNativeOffset;
};

// An unclaimed port: nothing drives the bus, which reads FFh.
constexpr IoPort kOpenBus = {[](void*, uint16_t, uint64_t) { return uint8_t(0xFF); },
                             [](void*, uint16_t, uint8_t, uint64_t) {}, nullptr};

uint8_t TracedRead(void*, uint16_t port, uint64_t nowUs);
void TracedWrite(void*, uint16_t port, uint8_t value, uint64_t nowUs);
// In front of every port while ports are traced: the trace line, and the
// access passed on to the port's device.
constexpr IoPort kTracer = {TracedRead, TracedWrite, nullptr};

// The I/O bus: the table the inline accesses read (detail::portTable), each
// port's entry the IoPort that claimed it; while ports are traced, the tracer
// in every entry and the claims kept aside.
class PortBus {
public:
    PortBus() {
        detail::portTable.fill(&kOpenBus);
        Route();
    }

    void Claim(uint16_t first, uint16_t count, const IoPort* io) {
        Table& claims = aside_ ? *aside_ : detail::portTable;
        for (uint32_t port = first; port < uint32_t{first} + count; ++port) claims[port] = io;
    }
    void Release(uint16_t first, uint16_t count) { Claim(first, count, &kOpenBus); }
    void Route() {
        bool tracing = trace::Tracing(trace::kPorts);
        if (tracing == (aside_ != nullptr)) return;
        if (tracing) {
            aside_ = std::make_unique<Table>(detail::portTable);
            detail::portTable.fill(&kTracer);
        } else {
            detail::portTable = *aside_;
            aside_.reset();
        }
    }
    // While ports are traced: the IoPort that claimed the port.
    const IoPort& Claimed(uint16_t port) const { return *(*aside_)[port]; }

private:
    using Table = std::array<const IoPort*, 0x10000>;
    std::unique_ptr<Table> aside_;  // only while ports are traced
};

struct MachineState {
    HandlerTable handlers;
    InterruptController controller;
    PortBus ports;
    std::vector<TimedDevice*> timedDevices;
    std::vector<TimedDevice*> advancing;  // timedDevices copied for one pass, kept to spare an allocation per check point
    IdleWaiter* waiter = nullptr;  // none: no host events, no sleeping
    std::vector<std::function<void()>> checkPointHooks;
    uint64_t lastHostPollUs = 0;
    bool interruptTakenSinceYield = false;
    unsigned quietYields = kQuietYieldsBeforeSleep;  // idle calls in a row with no interrupt taken since the one before
    uint32_t yieldsForInput = 0;  // yields still owed to input the program took, that do not sleep
    uint64_t earliestDeadlineUs = 0;  // of all timed devices; 0 = ask them again
};

// Never destroyed: a program's exit procedures may still reach the machine
// while static objects go away. Held in place, not on the heap, so that the
// accesses every port read and write makes are at a fixed address.
union MachineStorage {
    MachineState state;
    MachineStorage() : state() {}
    ~MachineStorage() {}
} machineStorage;
MachineState& State() { return machineStorage.state; }
detail::CheckPointState& CheckPoints() { return detail::checkPoints; }

bool IsIrqVector(uint8_t vector) { return (vector >= 0x08 && vector <= 0x0F) || (vector >= 0x70 && vector <= 0x77); }

// IRQ 7 and IRQ 15 are also what a controller answers when the request went
// away before the acknowledge; then nothing is in service there (8259A data
// sheet), and an EOI would end some other level's service. The AT BIOS looks
// at ISR first, and so does this.
bool InService(uint16_t commandPort, uint8_t level) {
    OutPort(commandPort, kOcw3ReadIsr);
    bool inService = (InPort(commandPort) >> level) & 1;
    OutPort(commandPort, kOcw3ReadIrr);
    return inService;
}

// Out of line: the dispatch of every interrupt a native handler serves then
// keeps no registers aside for it.
[[gnu::noinline]] void DefaultHandler(uint8_t vector) {
    if (!IsIrqVector(vector)) return;
    bool slave = vector >= 0x70;
    if ((vector & kLevelMask) == kSpuriousLevel && !InService(slave ? kSlaveCommandPort : kMasterCommandPort, kSpuriousLevel)) {
        // A spurious IRQ 15 still left the cascade input in service on the master.
        if (slave) OutPort(kMasterCommandPort, kNonSpecificEoi);
        return;
    }
    if (slave) OutPort(kSlaveCommandPort, kNonSpecificEoi);
    OutPort(kMasterCommandPort, kNonSpecificEoi);
}

// Runs a handler as the CPU would: flags pushed, IF cleared, flags back on IRET
// apart from what the handler returns in the registers.
void Dispatch(uint8_t vector, Registers& registers) {
    NativeHandler handler = State().handlers.Find(GetIntVec(vector).Linear());
    bool& flag = CheckPoints().interrupts.flag;
    bool savedFlag = flag;
    flag = false;
    if (handler)
        handler(registers);
    else
        DefaultHandler(vector);
    flag = savedFlag;
}

void TakeHostEvents() {
    MachineState& state = State();
    state.lastHostPollUs = clock::NowUs();
    if (state.waiter) state.waiter->TakeHostEvents();
}

uint64_t NextDeadline() {
    uint64_t deadline = UINT64_MAX;
    for (TimedDevice* device : State().timedDevices) deadline = std::min(deadline, device->NextDeadlineUs());
    return deadline;
}

// The next deadline that something must happen at, whether or not the program
// looks: what a sleeping host wakes for.
uint64_t NextWakeUp() {
    uint64_t deadline = UINT64_MAX;
    for (TimedDevice* device : State().timedDevices)
        if (device->WakesHost()) deadline = std::min(deadline, device->NextDeadlineUs());
    return deadline;
}

// The host sleeps off bus time the program ran ahead by; host input ends the
// sleep early and is taken, so that a byte on the line reaches its UART
// while the program loops.
void SleepOffBusTime() {
    MachineState& state = State();
    uint64_t behindUs = clock::HostBehindUs();
    if (behindUs >= kBusTimeBeforeSleepUs && state.waiter) {
        state.waiter->SleepUntilEvent(behindUs);
        clock::BusTimeSleptOff();
    }
    TakeHostEvents();
}

// Devices change only as time passes and when they say so (DeadlinesChanged,
// DeadlineAt: a register access, a line's event); between those the earliest
// deadline is known, so most check points need not ask every device.
void AdvanceDevices(uint64_t now) {
    MachineState& state = State();
    if (now < state.earliestDeadlineUs) return;
    state.earliestDeadlineUs = NextDeadline();
    if (state.earliestDeadlineUs > now) return;
    // A device may add or remove devices while it advances: walk a copy.
    state.advancing.assign(state.timedDevices.begin(), state.timedDevices.end());
    for (TimedDevice* device : state.advancing)
        if (device->NextDeadlineUs() <= now) device->AdvanceTo(now);
    state.earliestDeadlineUs = NextDeadline();
}

bool InterruptPending() { return CheckPoints().interrupts.request; }

}  // namespace

detail::CheckPointState detail::checkPoints;
std::array<const IoPort*, 0x10000> detail::portTable;

void detail::DeliverInterrupts() {
    MachineState& state = State();
    while (TakesInterrupt()) {
        Registers registers;
        state.interruptTakenSinceYield = true;
        Dispatch(state.controller.acknowledge(state.controller.context), registers);
    }
}

void RegisterNativeHandler(FarPtr address, NativeHandler handler) {
    memory::SetRawByte(address.Linear(), kIretOpcode);
    State().handlers.Register(address.Linear(), handler);
}

FarPtr AllocateNativeAddress() { return State().handlers.Allocate(); }

FarPtr AddNativeHandler(NativeHandler handler) {
    FarPtr address = AllocateNativeAddress();
    RegisterNativeHandler(address, handler);
    return address;
}

FarPtr GetIntVec(uint8_t vector) {
    // The table sits at address 0 and never wraps: every interrupt taken reads
    // its entry straight, a word at a time.
    const uint8_t* entry = memory::Raw() + size_t{vector} * 4;
    return FarPtr{uint16_t(entry[2] | entry[3] << 8), uint16_t(entry[0] | entry[1] << 8)};
}

void SetIntVec(uint8_t vector, FarPtr address) {
    uint32_t entry = uint32_t{vector} * 4;
    memory::SetRawWord(entry, address.offset);
    memory::SetRawWord(entry + 2, address.segment);
}

void Intr(uint8_t vector, Registers& registers) {
    CheckPoint(CheckPointKind::SoftwareInterrupt);
    if (trace::Tracing(trace::kInterrupts)) trace::TraceInterrupt(vector, registers);
    Dispatch(vector, registers);
    // The handler's IRET sets IF again, and the CPU takes at once what became
    // pending meanwhile (a key that arrived during an idle call).
    if (detail::TakesInterrupt()) detail::DeliverInterrupts();
}

void Intr(uint8_t vector) {
    Registers registers;
    Intr(vector, registers);
}

void CallFar(FarPtr address, Registers& registers) {
    CheckPoint(CheckPointKind::FarCall);
    NativeHandler handler = State().handlers.Find(address.Linear());
    if (handler) handler(registers);  // else the RETF of an empty entry
}

void AttachInterruptController(InterruptController controller) { State().controller = controller; }
bool HasInterruptController() { return State().controller.acknowledge != nullptr; }
void SetInterruptRequest(bool raised) { CheckPoints().interrupts.request = raised; }

void ClaimPorts(uint16_t first, uint16_t count, const IoPort* io) { State().ports.Claim(first, count, io); }

void ReleasePorts(uint16_t first, uint16_t count) { State().ports.Release(first, count); }

void AddTimedDevice(TimedDevice* device) {
    State().timedDevices.push_back(device);
    DeadlinesChanged();
}
void RemoveTimedDevice(TimedDevice* device) {
    std::erase(State().timedDevices, device);
    DeadlinesChanged();
}
void DeadlinesChanged() {
    State().earliestDeadlineUs = 0;
    CheckPoints().checkPointsUntilLook = 1;
}
void DeadlineAt(uint64_t us) {
    MachineState& state = State();
    if (us >= state.earliestDeadlineUs) return;
    state.earliestDeadlineUs = us;
    CheckPoints().checkPointsUntilLook = 1;
}
void AttachIdleWaiter(IdleWaiter* waiter) { State().waiter = waiter; }

void TakeBusTime(uint64_t us) {
    clock::TakeBusTime(us);
    if (clock::HostBehindUs() >= kBusTimeBeforeSleepUs) CheckPoints().checkPointsUntilLook = 1;
}
void AddCheckPointHook(std::function<void()> hook) {
    State().checkPointHooks.push_back(std::move(hook));
    CheckPoints().checkPointsUntilLook = 1;
}

namespace {

// Time, the host and the devices whose time has come. Reading the host clock
// costs more than all else a check point does, and the door passes through
// about sixteen for every character it sends (one every 110 ns or so), so
// under the host clock this runs only at every kCheckPointsPerLook-th check
// point, at every yield, and at once after a device's deadlines moved: between
// looks machine time stands still for a microsecond or two, and a busy loop
// on the tick count or a device still sees it move. Under the virtual clock, and while a test's hook watches,
// every check point looks. A read of the tick count looks at once, so that
// the count the program reads agrees with the clock.
void LookAround(CheckPointKind kind) {
    MachineState& state = State();
    bool host = clock::CurrentKind() == clock::Kind::Host;
    CheckPoints().checkPointsUntilLook = host && state.checkPointHooks.empty() ? kCheckPointsPerLook : 1;
    if (kind == CheckPointKind::BiosDataRead || kind == CheckPointKind::TickCountRead) clock::Advance(clock::kBusyStepUs);
    uint64_t now = clock::NowUs();
    if (clock::HostBehindUs() >= kBusTimeBeforeSleepUs) {
        SleepOffBusTime();
        now = clock::NowUs();
    } else if (now - state.lastHostPollUs >= kHostPollIntervalUs) {
        TakeHostEvents();
        now = clock::NowUs();
    }
    AdvanceDevices(now);
    for (auto& hook : state.checkPointHooks) hook();
}

}  // namespace

// A check point within a look (a device's or a hook's port access) starts no
// look of its own: the next one after it does.
void detail::Look(CheckPointKind kind) {
    CheckPointState& checkPoints = CheckPoints();
    if (!checkPoints.interrupts.outsideLook) {
        checkPoints.checkPointsUntilLook = 1;
        return;
    }
    checkPoints.interrupts.outsideLook = false;
    LookAround(kind);
    checkPoints.interrupts.outsideLook = true;
}

void detail::PortTracingChanged() { State().ports.Route(); }

namespace {

uint8_t TracedRead(void*, uint16_t port, uint64_t nowUs) {
    const IoPort& io = State().ports.Claimed(port);
    uint8_t value = io.read(io.device, port, nowUs);
    trace::TracePort("in", port, value);
    return value;
}

void TracedWrite(void*, uint16_t port, uint8_t value, uint64_t nowUs) {
    trace::TracePort("out", port, value);
    const IoPort& io = State().ports.Claimed(port);
    io.write(io.device, port, value, nowUs);
}

}  // namespace

namespace {

bool ProgramHasWork() {
    MachineState& state = State();
    if (state.yieldsForInput > 0) {
        --state.yieldsForInput;
        return true;
    }
    return state.quietYields < kQuietYieldsBeforeSleep || InterruptPending();
}

// Host time to sleep for the next deadline that needs the host awake: none
// while there is work, and never past the longest idle wait.
uint64_t SleepUs(bool work) {
    if (work) return 0;
    uint64_t longest = StopRequested() ? kMaxIdleWhileStoppingUs : kMaxIdleUs;
    uint64_t wakeUp = NextWakeUp();
    if (wakeUp == UINT64_MAX) return longest;
    return std::min<uint64_t>(clock::HostDelayUntil(wakeUp) + kDeadlineSlackUs, longest);
}

}  // namespace

void Yield() {
    MachineState& state = State();
    // An interrupt may have handed the program work (a key now in its buffer)
    // that it looks at only after giving up its time slice once or twice more:
    // the kit's key wait releases it with both idle services on every pass,
    // the pass that found the key too. And an interrupt held back by a clear
    // IF (an idle call runs as a handler) is work due now. Either way the host
    // is looked at, but the call does not sleep.
    state.quietYields = std::exchange(state.interruptTakenSinceYield, false) ? 0 : state.quietYields + 1;
    bool work = ProgramHasWork();
    if (clock::CurrentKind() == clock::Kind::Virtual) {
        uint64_t now = clock::NowUs();
        uint64_t deadline = work ? now : NextDeadline();
        clock::Advance(std::clamp<uint64_t>(deadline > now ? deadline - now : 0, 1, clock::kIdleStepUs));
    } else if (uint64_t sleepUs = SleepUs(work); sleepUs > 0 && state.waiter) {
        state.waiter->SleepUntilEvent(sleepUs);
    }
    TakeHostEvents();
    CheckPoints().checkPointsUntilLook = 1;  // time moved while the program gave up its slice
    CheckPoint(CheckPointKind::SoftwareInterrupt);
}

void NoteInputTaken() {
    MachineState& state = State();
    state.yieldsForInput = std::min(state.yieldsForInput + kYieldsPerInputTaken, kMaxYieldsForInput);
}

void ResetMachine() {
    MachineState& state = State();
    state = MachineState{};
    CheckPoints() = detail::CheckPointState{};
    memory::Clear();
}

}  // namespace pc
