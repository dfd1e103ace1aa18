#include "pc/machine/Machine.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "pc/clock/Clock.h"
#include "pc/machine/Memory.h"

namespace pc {
namespace {

// Native handlers sit in the firmware segment from this offset upwards, one
// byte each: an IRET, so the address is real code too.
constexpr uint16_t kFirmwareSegment = 0xF000;
constexpr uint16_t kFirstNativeOffset = 0x1000;
constexpr uint8_t kIretOpcode = 0xCF;

constexpr uint8_t kMasterCommandPort = 0x20;
constexpr uint8_t kSlaveCommandPort = 0xA0;
constexpr uint8_t kNonSpecificEoi = 0x20;

// Host input is looked at no more often than this while the program runs; an
// idle program waits in poll() instead.
constexpr uint64_t kHostPollIntervalUs = 1000;
// An idle wait with nothing at all due still wakes up this often.
constexpr uint64_t kMaxIdleUs = 100'000;

struct MachineState {
    std::map<uint32_t, NativeHandler> handlers;  // by linear address
    uint16_t nextNativeOffset = kFirstNativeOffset;
    bool interruptFlag = true;  // IF: 1 = hardware interrupts are taken
    bool inCheckPoint = false;
    InterruptController controller;
    std::array<IoDevice*, 0x10000> ports{};
    std::vector<TimedDevice*> timedDevices;
    std::vector<TimedDevice*> advancing;  // timedDevices copied for one pass, kept to spare an allocation per check point
    std::vector<HostSource*> hostSources;
    std::vector<std::function<void()>> checkPointHooks;
    uint64_t lastHostPollUs = 0;
    uint64_t earliestDeadlineUs = 0;  // of all timed devices; 0 = ask them again
};

MachineState& State() {
    static MachineState* state = new MachineState;
    return *state;
}

bool IsIrqVector(uint8_t vector) { return (vector >= 0x08 && vector <= 0x0F) || (vector >= 0x70 && vector <= 0x77); }

void DefaultHandler(uint8_t vector) {
    if (!IsIrqVector(vector)) return;
    if (vector >= 0x70) OutPort(kSlaveCommandPort, kNonSpecificEoi);
    OutPort(kMasterCommandPort, kNonSpecificEoi);
}

// Runs a handler as the CPU would: flags pushed, IF cleared, flags back on IRET
// apart from what the handler returns in the registers.
void Dispatch(uint8_t vector, Registers& registers) {
    MachineState& state = State();
    auto found = state.handlers.find(GetIntVec(vector).Linear());
    bool savedFlag = state.interruptFlag;
    state.interruptFlag = false;
    if (found == state.handlers.end()) {
        DefaultHandler(vector);
    } else {
        NativeHandler handler = found->second;  // a handler may replace itself
        handler(registers);
    }
    state.interruptFlag = savedFlag;
}

void ServiceHostSources() {
    MachineState& state = State();
    state.lastHostPollUs = clock::NowUs();
    for (HostSource* source : std::vector<HostSource*>(state.hostSources)) source->Service();
}

uint64_t NextDeadline() {
    uint64_t deadline = UINT64_MAX;
    for (TimedDevice* device : State().timedDevices) deadline = std::min(deadline, device->NextDeadlineUs());
    return deadline;
}

// Devices change only as time passes, at port accesses and when told so
// (DeadlinesChanged); between those the earliest deadline is known, so most
// check points need not ask every device.
void AdvanceDevices(CheckPointKind kind) {
    MachineState& state = State();
    uint64_t now = clock::NowUs();
    if (kind != CheckPointKind::PortAccess && now < state.earliestDeadlineUs) return;
    // A device may add or remove devices while it advances: walk a copy.
    state.advancing.assign(state.timedDevices.begin(), state.timedDevices.end());
    for (TimedDevice* device : state.advancing)
        if (device->NextDeadlineUs() <= now) device->AdvanceTo(now);
    state.earliestDeadlineUs = NextDeadline();
}

void DeliverInterrupts() {
    MachineState& state = State();
    while (state.interruptFlag && state.controller.pending && state.controller.pending()) {
        Registers registers;
        Dispatch(state.controller.acknowledge(), registers);
    }
}


}  // namespace

void RegisterNativeHandler(FarPtr address, NativeHandler handler) {
    memory::SetRawByte(address.Linear(), kIretOpcode);
    State().handlers[address.Linear()] = std::move(handler);
}

FarPtr AllocateNativeAddress() { return FarPtr{kFirmwareSegment, State().nextNativeOffset++}; }

FarPtr AddNativeHandler(NativeHandler handler) {
    FarPtr address = AllocateNativeAddress();
    RegisterNativeHandler(address, std::move(handler));
    return address;
}

FarPtr GetIntVec(uint8_t vector) {
    uint32_t entry = uint32_t{vector} * 4;
    return FarPtr{memory::RawWord(entry + 2), memory::RawWord(entry)};
}

void SetIntVec(uint8_t vector, FarPtr address) {
    uint32_t entry = uint32_t{vector} * 4;
    memory::SetRawWord(entry, address.offset);
    memory::SetRawWord(entry + 2, address.segment);
}

void Intr(uint8_t vector, Registers& registers) {
    CheckPoint(CheckPointKind::SoftwareInterrupt);
    Dispatch(vector, registers);
}

void Intr(uint8_t vector) {
    Registers registers;
    Intr(vector, registers);
}

void CallFar(FarPtr address, Registers& registers) {
    CheckPoint(CheckPointKind::FarCall);
    auto found = State().handlers.find(address.Linear());
    if (found == State().handlers.end()) return;  // RETF of an empty entry
    NativeHandler handler = found->second;
    handler(registers);
}

void DisableInterrupts() { State().interruptFlag = false; }

void EnableInterrupts() {
    State().interruptFlag = true;
    CheckPoint(CheckPointKind::InterruptFlag);
}

bool InterruptsEnabled() { return State().interruptFlag; }

void AttachInterruptController(InterruptController controller) { State().controller = std::move(controller); }
bool HasInterruptController() { return bool(State().controller.pending); }

void ClaimPorts(uint16_t first, uint16_t count, IoDevice* device) {
    for (uint32_t port = first; port < uint32_t{first} + count; ++port) State().ports[port] = device;
}

void ReleasePorts(uint16_t first, uint16_t count) { ClaimPorts(first, count, nullptr); }

uint8_t InPort(uint16_t port) {
    IoDevice* device = State().ports[port];
    uint8_t value = device ? device->ReadPort(port) : 0xFF;
    CheckPoint(CheckPointKind::PortAccess);
    return value;
}

void OutPort(uint16_t port, uint8_t value) {
    if (IoDevice* device = State().ports[port]) device->WritePort(port, value);
    CheckPoint(CheckPointKind::PortAccess);
}

void AddTimedDevice(TimedDevice* device) {
    State().timedDevices.push_back(device);
    DeadlinesChanged();
}
void RemoveTimedDevice(TimedDevice* device) {
    std::erase(State().timedDevices, device);
    DeadlinesChanged();
}
void DeadlinesChanged() { State().earliestDeadlineUs = 0; }
void AddHostSource(HostSource* source) { State().hostSources.push_back(source); }
void RemoveHostSource(HostSource* source) { std::erase(State().hostSources, source); }
void AddCheckPointHook(std::function<void()> hook) { State().checkPointHooks.push_back(std::move(hook)); }

void CheckPoint(CheckPointKind kind) {
    MachineState& state = State();
    if (state.inCheckPoint) return;
    state.inCheckPoint = true;
    if (kind == CheckPointKind::BiosDataRead) clock::Advance(clock::kBusyStepUs);
    if (clock::NowUs() - state.lastHostPollUs >= kHostPollIntervalUs) ServiceHostSources();
    AdvanceDevices(kind);
    for (auto& hook : state.checkPointHooks) hook();
    state.inCheckPoint = false;
    DeliverInterrupts();
}

void Yield() {
    MachineState& state = State();
    uint64_t deadline = NextDeadline();
    std::vector<pollfd> waits;
    for (HostSource* source : state.hostSources)
        source->AddWaits([&](HostWait wait) {
            short events = short((wait.readable ? POLLIN : 0) | (wait.writable ? POLLOUT : 0));
            if (wait.descriptor >= 0 && events) waits.push_back(pollfd{wait.descriptor, events, 0});
        });
    if (clock::CurrentKind() == clock::Kind::Virtual) {
        ::poll(waits.data(), waits.size(), 0);
        uint64_t now = clock::NowUs();
        clock::Advance(std::clamp<uint64_t>(deadline > now ? deadline - now : 0, 1, clock::kIdleStepUs));
    } else {
        uint64_t delayUs = std::min<uint64_t>(clock::HostDelayUntil(deadline), kMaxIdleUs);
        ::poll(waits.data(), waits.size(), int((delayUs + 999) / 1000));
    }
    ServiceHostSources();
    CheckPoint(CheckPointKind::SoftwareInterrupt);
}

void ResetMachine() {
    MachineState& state = State();
    state = MachineState{};
    memory::Clear();
}

}  // namespace pc
