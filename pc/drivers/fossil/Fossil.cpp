#include "pc/drivers/fossil/Fossil.h"

#include <algorithm>
#include <array>
#include <memory>

#include "pc/bios/BiosDataArea.h"
#include "pc/clock/Clock.h"
#include "pc/bios/KeyboardBios.h"
#include "pc/devices/pic8259/Pic8259.h"
#include "pc/drivers/fossil/FossilPort.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"
#include "pc/machine/StopRequest.h"

namespace pc::fossil {
namespace {

enum Function : uint8_t {
    kSetLine = 0x00,
    kSendWaiting = 0x01,
    kReceiveWaiting = 0x02,
    kStatus = 0x03,
    kInitialise = 0x04,
    kDeinitialise = 0x05,
    kDtr = 0x06,
    kTimerInformation = 0x07,
    kDrainOutput = 0x08,
    kPurgeOutput = 0x09,
    kPurgeInput = 0x0A,
    kSendIfRoom = 0x0B,
    kPeek = 0x0C,
    kKeyIfAny = 0x0D,
    kKeyWaiting = 0x0E,
    kFlowControl = 0x0F,
    kBreak = 0x1A,
    kInformation = 0x1B,
};

constexpr uint8_t kTimerTickVector = 0x1C;
constexpr uint8_t kTicksPerSecond = 18;
constexpr uint16_t kMsPerTick = 55;
constexpr uint8_t kDriverRevision = 1;
constexpr uint16_t kNothing = 0xFFFF;
constexpr uint8_t kKeyboardRead = 0x00;
constexpr uint8_t kKeyboardPeek = 0x01;
constexpr uint8_t kNonSpecificEoi = 0x20;
constexpr uint8_t kFirstSlaveIrq = 8;
constexpr unsigned kIrqLines = 16;
constexpr uint64_t kCloseDrainUs = 2'000'000;

struct Driver {
    std::array<std::unique_ptr<FossilPort>, uart::kComPorts> ports;
    // One entry per IRQ line that active ports use, and the vector it replaced.
    std::array<FarPtr, kIrqLines> entries{};
    std::array<FarPtr, kIrqLines> replaced{};
};
Driver* driver = nullptr;

uint8_t VectorOf(uint8_t irq) {
    return irq < kFirstSlaveIrq ? uint8_t(pic::kMasterVectorBase + irq)
                                : uint8_t(pic::kSlaveVectorBase + irq - kFirstSlaveIrq);
}

bool AnyActiveOn(uint8_t irq) {
    for (const auto& port : driver->ports)
        if (port->Active() && port->Irq() == irq) return true;
    return false;
}

void ServeIrq(uint8_t irq) {
    for (const auto& port : driver->ports)
        if (port->Active() && port->Irq() == irq) port->Serve();
    if (irq >= kFirstSlaveIrq) OutPort(pic::kSlaveCommandPort, kNonSpecificEoi);
    OutPort(pic::kMasterCommandPort, kNonSpecificEoi);
}

void SetMasked(uint8_t irq, bool masked) {
    bool slave = irq >= kFirstSlaveIrq;
    uint16_t port = slave ? pic::kSlaveDataPort : pic::kMasterDataPort;
    uint8_t bit = uint8_t(1u << (irq % 8));
    uint8_t mask = InPort(port);
    OutPort(port, masked ? uint8_t(mask | bit) : uint8_t(mask & ~bit));
    if (slave && !masked)
        OutPort(pic::kMasterDataPort, uint8_t(InPort(pic::kMasterDataPort) & ~(1u << pic::kCascadeInput)));
}

void HookIrq(uint8_t irq) {
    if (AnyActiveOn(irq)) return;
    if (driver->entries[irq].IsNull()) driver->entries[irq] = AddNativeHandler(kNumberedHandlers<ServeIrq, kIrqLines>[irq]);
    driver->replaced[irq] = GetIntVec(VectorOf(irq));
    SetIntVec(VectorOf(irq), driver->entries[irq]);
    SetMasked(irq, false);
}

void UnhookIrq(uint8_t irq) {
    if (AnyActiveOn(irq)) return;
    SetMasked(irq, true);
    SetIntVec(VectorOf(irq), driver->replaced[irq]);
}

// Sleeps until the condition holds; the port's interrupts come in meanwhile.
template <typename Condition>
void WaitUntil(Condition done) {
    if (done()) return;
    bool wasEnabled = InterruptsEnabled();
    EnableInterrupts();
    while (!done()) Yield();
    if (!wasEnabled) DisableInterrupts();
}

void Initialise(FossilPort& port, Registers& registers) {
    if (!port.Active()) HookIrq(port.Irq());
    port.Initialise();
    registers.ax = kSignature;
    registers.SetBl(kHighestFunction);
    registers.SetBh(kRevision);
}

void Deinitialise(FossilPort& port) {
    if (!port.Active()) return;
    // What is still queued gets a bounded moment to leave first: a program
    // that ends right after its last words must not lose them.
    uint64_t deadline = clock::NowUs() + kCloseDrainUs;
    WaitUntil([&] { return port.OutputDone() || !port.CarrierPresent() || clock::NowUs() >= deadline; });
    port.Deinitialise();
    UnhookIrq(port.Irq());
}

void WriteInformation(FossilPort& port, Registers& registers) {
    std::array<uint8_t, kInfoSize> block{};
    auto word = [&](uint16_t offset, uint16_t value) {
        block[offset] = uint8_t(value);
        block[offset + 1] = uint8_t(value >> 8);
    };
    word(info::kStructureSize, kInfoSize);
    block[info::kSpecRevision] = kRevision;
    block[info::kDriverRevision] = kDriverRevision;
    word(info::kIdentification, uint16_t(kEntry.offset + kIdentificationOffset));
    word(info::kIdentification + 2, kEntry.segment);
    word(info::kInputSize, port.ReceiveRing().Size());
    word(info::kInputFree, port.ReceiveRing().Free());
    word(info::kOutputSize, port.SendRing().Size());
    word(info::kOutputFree, port.SendRing().Free());
    block[info::kScreenWidth] = memory::RawByte(bda::At(bda::kScreenColumns).Linear());
    block[info::kScreenHeight] = uint8_t(memory::RawByte(bda::At(bda::kScreenRowsMinusOne).Linear()) + 1);
    block[info::kBaud] = port.LinePattern();
    uint16_t count = std::min<uint16_t>(registers.cx, kInfoSize);
    for (uint16_t index = 0; index < count; ++index)
        memory::SetRawByte(FarPtr{registers.es, uint16_t(registers.di + index)}.Linear(), block[index]);
    registers.ax = count;
}

// 01h: waits for room, but not for a caller who is gone or a program told to
// stop; the character is then not sent, and AH bit 7 (time out) says so.
void SendWaiting(FossilPort& port, Registers& registers) {
    WaitUntil([&] { return port.RoomToSend() || !port.CarrierPresent() || StopRequested(); });
    bool queued = port.Queue(registers.al());
    registers.ax = port.Status();
    if (!queued) registers.SetAh(uint8_t(registers.ah() | kStatusTimedOut));
}

// int 16h with this function; ZF set by 01h means no key.
Registers KeyboardCall(uint8_t function) {
    Registers keyboard;
    keyboard.SetAh(function);
    Intr(bios::kKeyboardVector, keyboard);
    return keyboard;
}

void Serve(Registers& registers) {
    // Port numbers beyond the eight COM ports are no port of ours: nothing
    // answers, and the caller sees its registers back.
    if (registers.dx >= uart::kComPorts) return;
    FossilPort& port = *driver->ports[registers.dx];
    switch (registers.ah()) {
        case kSetLine:
            port.SetLine(registers.al());
            registers.ax = port.Status();
            break;
        case kSendWaiting: SendWaiting(port, registers); break;
        case kReceiveWaiting:
            WaitUntil([&] { return port.InputWaiting(); });
            registers.ax = port.Take();
            break;
        case kStatus: registers.ax = port.Status(); break;
        case kInitialise: Initialise(port, registers); break;
        case kDeinitialise: Deinitialise(port); break;
        case kDtr:
            port.SetDtr(registers.al() != 0);
            break;
        case kTimerInformation:
            registers.SetAl(kTimerTickVector);
            registers.SetAh(kTicksPerSecond);
            registers.dx = kMsPerTick;
            break;
        case kDrainOutput: WaitUntil([&] { return port.OutputDone(); }); break;
        case kPurgeOutput: port.PurgeOutput(); break;
        case kPurgeInput: port.PurgeInput(); break;
        case kSendIfRoom: registers.ax = port.Queue(registers.al()) ? 1 : 0; break;
        case kPeek: registers.ax = port.InputWaiting() ? uint16_t(port.Peek()) : kNothing; break;
        case kKeyIfAny: {
            Registers keyboard = KeyboardCall(kKeyboardPeek);
            registers.ax = keyboard.Zero() ? kNothing : keyboard.ax;
            break;
        }
        case kKeyWaiting: registers.ax = KeyboardCall(kKeyboardRead).ax; break;
        case kFlowControl: port.SetFlow(registers.al()); break;
        case kBreak: port.SetBreak(registers.al() != 0); break;
        case kInformation: WriteInformation(port, registers); break;
        default: break;  // not provided: registers unchanged
    }
}

void PlaceEntry() {
    RegisterNativeHandler(kEntry, Serve);
    memory::SetRawWord(FarPtr{kEntry.segment, uint16_t(kEntry.offset + kSignatureOffset)}.Linear(), kSignature);
    memory::SetRawByte(FarPtr{kEntry.segment, uint16_t(kEntry.offset + kHighestFunctionOffset)}.Linear(),
                       kHighestFunction);
    uint16_t at = uint16_t(kEntry.offset + kIdentificationOffset);
    for (char character : kIdentification) memory::SetRawByte(FarPtr{kEntry.segment, at++}.Linear(), uint8_t(character));
    SetIntVec(kSerialVector, kEntry);
}

}  // namespace

void InstallFossil(const FossilOptions& options, MachineModel model) {
    delete driver;
    driver = nullptr;
    if (!options.on) return;
    driver = new Driver;
    for (int index = 0; index < uart::kComPorts; ++index)
        driver->ports[index] = std::make_unique<FossilPort>(uart::ComPortResources(index, model),
                                                            BufferSizes{options.receiveBytes, options.sendBytes});
    PlaceEntry();
}

}  // namespace pc::fossil
