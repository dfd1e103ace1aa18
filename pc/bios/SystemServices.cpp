#include "pc/bios/SystemServices.h"

#include <map>

#include "pc/bios/BiosDataArea.h"
#include "pc/clock/Clock.h"
#include "pc/machine/Memory.h"

namespace pc::bios {
namespace {

constexpr uint8_t kSystemServicesVector = 0x15;
constexpr uint8_t kMultiplexVector = 0x2F;
constexpr uint16_t kReleaseTimeSlice = 0x1000;   // int 15h AX: the OS/2-DESQview idle call
constexpr uint8_t kGetConfiguration = 0xC0;      // int 15h AH: ES:BX the configuration table
constexpr uint8_t kWait = 0x86;                  // int 15h AH: wait CX:DX microseconds
constexpr uint8_t kEventWait = 0x83;             // int 15h AH: post ES:BX bit 7 after CX:DX microseconds
constexpr uint8_t kSetEventWait = 0x00;          // int 15h 83h AL: set the interval
constexpr uint8_t kCancelEventWait = 0x01;       // int 15h 83h AL: cancel it
constexpr uint8_t kPosted = 0x80;                // bit 7 of the user's flag byte and of the wait flag
// The AT BIOS's record of an event wait in its data area: the user's flag
// byte (offset, segment), the microseconds left, and its own flag (bit 0:
// a wait runs, bit 7: its time is up).
constexpr uint16_t kUserWaitFlag = 0x98;
constexpr uint16_t kWaitCount = 0x9C;
constexpr uint16_t kWaitActive = 0xA0;
constexpr uint8_t kWaitRunning = 0x01;
constexpr uint16_t kMultitaskerIdle = 0x1680;    // int 2Fh AX: release the time slice
constexpr uint8_t kUnsupportedFunction = 0x86;   // int 15h AH on a function the BIOS lacks

// The configuration table int 15h C0h points at: length word, model,
// submodel, BIOS revision, feature byte 1 (bit 1: Micro Channel bus).
constexpr uint16_t kConfigurationOffset = 0xE6F5;
constexpr uint8_t kFeatureMicroChannel = 0x02;
constexpr uint8_t kFeatureSecondPic = 0x40;
constexpr uint8_t kFeatureRealTimeClock = 0x20;

struct ModelBytes {
    uint8_t model, submodel, revision, features;
};

ModelBytes BytesFor(MachineModel model) {
    if (model == MachineModel::Ps2)
        return {0xF8, 0x00, 0x00, uint8_t(kFeatureMicroChannel | kFeatureSecondPic | kFeatureRealTimeClock)};
    return {0xFC, 0x01, 0x00, uint8_t(kFeatureSecondPic | kFeatureRealTimeClock)};
}

std::map<uint8_t, NativeHandler>& MultiplexHandlers() {
    static std::map<uint8_t, NativeHandler> handlers;
    return handlers;
}

// While the AT BIOS wait runs, its end is a deadline of the machine, so an idle
// pass sleeps (or the virtual clock steps) exactly to it.
class WaitDeadline : public TimedDevice {
public:
    explicit WaitDeadline(uint64_t endUs) : endUs_(endUs) { AddTimedDevice(this); }
    ~WaitDeadline() override { RemoveTimedDevice(this); }
    uint64_t NextDeadlineUs() override { return endUs_; }
    void AdvanceTo(uint64_t) override {}

private:
    uint64_t endUs_;
};

// The event wait runs on while the program goes on with its work: at its end
// the BIOS sets bit 7 of the program's flag byte. Its end is a deadline of
// the machine, so a program that gives up its time slice meanwhile sleeps no
// longer than until then.
class EventWait final : public TimedDevice {
public:
    bool Running() const { return endUs_ != UINT64_MAX; }

    void Set(FarPtr flag, uint32_t microseconds) {
        flag_ = flag;
        endUs_ = clock::NowUs() + microseconds;
        memory::SetRawWord(bda::At(kUserWaitFlag).Linear(), flag.offset);
        memory::SetRawWord(bda::At(kUserWaitFlag + 2).Linear(), flag.segment);
        memory::SetRawDword(bda::At(kWaitCount).Linear(), microseconds);
        memory::SetRawByte(bda::At(kWaitActive).Linear(), kWaitRunning);
        DeadlinesChanged();
    }

    void Cancel() {
        endUs_ = UINT64_MAX;
        memory::SetRawByte(bda::At(kWaitActive).Linear(), 0);
        DeadlinesChanged();
    }

    uint64_t NextDeadlineUs() override { return endUs_; }

    void AdvanceTo(uint64_t nowUs) override {
        if (nowUs < endUs_) return;
        endUs_ = UINT64_MAX;
        memory::SetRawDword(bda::At(kWaitCount).Linear(), 0);
        memory::SetRawByte(bda::At(kWaitActive).Linear(), kPosted);
        memory::SetRawByte(flag_.Linear(), memory::RawByte(flag_.Linear()) | kPosted);
    }

private:
    FarPtr flag_;
    uint64_t endUs_ = UINT64_MAX;
} eventWait;

// AL 00h sets the interval (carry when one already runs), 01h cancels it.
void EventWaitService(Registers& registers) {
    if (registers.al() == kCancelEventWait) {
        eventWait.Cancel();
        registers.SetCarry(false);
        return;
    }
    if (registers.al() != kSetEventWait || eventWait.Running()) {
        registers.SetCarry(true);
        return;
    }
    eventWait.Set(FarPtr{registers.es, registers.bx}, uint32_t{registers.cx} << 16 | registers.dx);
    registers.SetCarry(false);
}

void Wait(uint32_t microseconds) {
    WaitDeadline deadline(clock::NowUs() + microseconds);
    while (clock::NowUs() < deadline.NextDeadlineUs()) Yield();
}

void SystemServices(Registers& registers) {
    if (registers.ax == kReleaseTimeSlice) {
        Yield();
        return;
    }
    if (registers.ah() == kEventWait) {
        EventWaitService(registers);
        return;
    }
    if (registers.ah() == kWait) {
        Wait(uint32_t{registers.cx} << 16 | registers.dx);
        registers.SetCarry(false);
        return;
    }
    if (registers.ah() == kGetConfiguration) {
        registers.es = kModelByteSegment;
        registers.bx = kConfigurationOffset;
        registers.SetAh(0);
        registers.SetCarry(false);
        return;
    }
    registers.SetAh(kUnsupportedFunction);
    registers.SetCarry(true);
}

void Multiplex(Registers& registers) {
    if (registers.ax == kMultitaskerIdle) {
        Yield();
        registers.SetAl(0);  // "call supported"
        return;
    }
    auto found = MultiplexHandlers().find(registers.ah());
    if (found != MultiplexHandlers().end()) found->second(registers);
}

}  // namespace

void InstallSystemServices(MachineModel model) {
    MultiplexHandlers().clear();
    eventWait.Cancel();
    AddTimedDevice(&eventWait);
    ModelBytes bytes = BytesFor(model);
    uint32_t table = FarPtr{kModelByteSegment, kConfigurationOffset}.Linear();
    memory::SetRawWord(table, 8);
    memory::SetRawByte(table + 2, bytes.model);
    memory::SetRawByte(table + 3, bytes.submodel);
    memory::SetRawByte(table + 4, bytes.revision);
    memory::SetRawByte(table + 5, bytes.features);
    memory::SetRawByte(FarPtr{kModelByteSegment, kModelByteOffset}.Linear(), bytes.model);
    SetIntVec(kSystemServicesVector, AddNativeHandler(SystemServices));
    SetIntVec(kMultiplexVector, AddNativeHandler(Multiplex));
}

void AddMultiplexHandler(uint8_t function, NativeHandler handler) {
    MultiplexHandlers()[function] = std::move(handler);
}

}  // namespace pc::bios
