#include "pc/bios/SystemServices.h"

#include <map>

#include "pc/clock/Clock.h"
#include "pc/machine/Memory.h"

namespace pc::bios {
namespace {

constexpr uint8_t kSystemServicesVector = 0x15;
constexpr uint8_t kMultiplexVector = 0x2F;
constexpr uint16_t kReleaseTimeSlice = 0x1000;   // int 15h AX: the OS/2-DESQview idle call
constexpr uint8_t kGetConfiguration = 0xC0;      // int 15h AH: ES:BX the configuration table
constexpr uint8_t kWait = 0x86;                  // int 15h AH: wait CX:DX microseconds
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

void Wait(uint32_t microseconds) {
    WaitDeadline deadline(clock::NowUs() + microseconds);
    while (clock::NowUs() < deadline.NextDeadlineUs()) Yield();
}

void SystemServices(Registers& registers) {
    if (registers.ax == kReleaseTimeSlice) {
        Yield();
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
