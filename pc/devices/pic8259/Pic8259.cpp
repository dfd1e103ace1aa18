#include "pc/devices/pic8259/Pic8259.h"

#include <bit>
#include <optional>

#include "pc/machine/Machine.h"

namespace pc::pic {
namespace {

constexpr uint8_t kOcw2CommandMask = 0xE0;
constexpr uint8_t kLevelMask = 0x07;
constexpr uint8_t kVectorBaseMask = 0xF8;
constexpr uint8_t kSpuriousLevel = 7;
constexpr uint8_t kBiosMasterMask = 0xF8;  // timer, keyboard and cascade open
constexpr uint8_t kBiosSlaveMask = 0xFF;

enum class Expecting { Ocw, Icw2, Icw3, Icw4 };

struct Controller {
    uint8_t irr = 0;             // interrupt request register, 1 = requested, not yet acknowledged
    uint8_t isr = 0;             // in-service register, 1 = being served
    uint8_t imr = 0xFF;          // interrupt mask register, 1 = masked
    uint8_t lines = 0;           // input levels as last seen, 1 = high
    uint8_t vectorBase = 0;      // ICW2, low three bits zero
    uint8_t cascade = 0;         // ICW3: master, 1 = a slave on that input; slave, its input number
    uint8_t lowestPriority = 7;  // the level that rotation put last; fixed priority leaves 7 there
    bool readIsr = false;        // OCW3: the command port reads ISR (else IRR)
    bool pollNext = false;       // OCW3 poll command: the next command-port read is the poll word
    bool specialMask = false;    // OCW3 special mask mode: a masked level in service blocks no other level
    bool autoEoi = false;        // ICW4 bit 1: acknowledge also ends the interrupt
    bool rotateOnAutoEoi = false;
    bool levelTriggered = false; // ICW1 bit 3
    bool single = false;         // ICW1 bit 1: no cascade
    bool needsIcw4 = false;
    Expecting expecting = Expecting::Ocw;
};

struct Controllers {
    Controller master;
    Controller slave;
} controllers;

uint8_t Bit(unsigned level) { return uint8_t(1u << level); }

// Priority order as bit order: the levels rotated so that the highest
// priority one (the level after the one rotation put last) is bit 0.
unsigned HighestLevel(const Controller& controller) { return (controller.lowestPriority + 1u) & kLevelMask; }

uint8_t ByPriority(const Controller& controller, uint8_t bits) {
    return std::rotr(bits, int(HighestLevel(controller)));
}

uint8_t LevelAt(const Controller& controller, unsigned rank) {
    return uint8_t((rank + HighestLevel(controller)) & kLevelMask);
}

std::optional<uint8_t> HighestInService(const Controller& controller) {
    if (!controller.isr) return std::nullopt;
    return LevelAt(controller, unsigned(std::countr_zero(ByPriority(controller, controller.isr))));
}

// The request the controller would hand the CPU now: unmasked, and above
// every level in service. In special mask mode (8259A data sheet, OCW3) a
// level that is masked no longer holds back the levels below it. Asked after
// every change, and nearly always there is none.
std::optional<uint8_t> Deliverable(const Controller& controller) {
    uint8_t requests = uint8_t(controller.irr & ~controller.imr);
    if (!requests) return std::nullopt;
    uint8_t blocking = controller.specialMask ? uint8_t(controller.isr & ~controller.imr) : controller.isr;
    // A level both requested and in service blocks itself: the request must rank strictly higher.
    int request = std::countr_zero(ByPriority(controller, requests));
    int blocked = std::countr_zero(ByPriority(controller, blocking));  // 8 when nothing blocks
    if (request >= blocked) return std::nullopt;
    return LevelAt(controller, unsigned(request));
}

void SetLine(Controller& controller, unsigned level, bool high) {
    uint8_t bit = Bit(level);
    bool wasHigh = controller.lines & bit;
    controller.lines = high ? uint8_t(controller.lines | bit) : uint8_t(controller.lines & ~bit);
    if (controller.levelTriggered) {
        controller.irr = high ? uint8_t(controller.irr | bit) : uint8_t(controller.irr & ~bit);
        return;
    }
    if (high && !wasHigh) controller.irr |= bit;
    // A request withdrawn before the CPU took it is forgotten (no spurious IRQ 7).
    if (!high) controller.irr &= uint8_t(~bit);
}

bool Cascaded(const Controller& master) { return !master.single && (master.cascade & Bit(kCascadeInput)); }

// The master's output goes to the CPU.
void UpdateMaster() { SetInterruptRequest(Deliverable(controllers.master).has_value()); }

// The slave's output feeds master input 2; recomputed after every change that
// may reach the slave or how the two are wired, the master's output after all.
void Update() {
    if (Cascaded(controllers.master))
        SetLine(controllers.master, kCascadeInput, Deliverable(controllers.slave).has_value());
    UpdateMaster();
}

void EndInterrupt(Controller& controller, std::optional<uint8_t> level, bool rotate) {
    if (!level) return;
    controller.isr &= uint8_t(~Bit(*level));
    if (rotate) controller.lowestPriority = *level;
}

// The level the controller hands over when the CPU acknowledges; none when
// the request went away before.
std::optional<uint8_t> Acknowledge(Controller& controller) {
    std::optional<uint8_t> level = Deliverable(controller);
    if (!level) return std::nullopt;
    if (!controller.levelTriggered) controller.irr &= uint8_t(~Bit(*level));
    if (controller.autoEoi) {
        if (controller.rotateOnAutoEoi) controller.lowestPriority = *level;
    } else {
        controller.isr |= Bit(*level);
    }
    return level;
}

// With no level to hand over, the controller answers with IR7's vector.
uint8_t VectorOf(const Controller& controller, std::optional<uint8_t> level) {
    return uint8_t(controller.vectorBase + level.value_or(kSpuriousLevel));
}

// The poll command (8259A data sheet): the read that follows it is taken as an
// interrupt acknowledge, and answers whether a request was pending and its level.
uint8_t Poll(Controller& controller) {
    controller.pollNext = false;
    std::optional<uint8_t> level = Acknowledge(controller);
    return level ? uint8_t(kPollRequest | *level) : 0;
}

// The CPU's acknowledge: the master's level, or the slave's behind the
// cascade input; only then can the slave's output have changed.
uint8_t AcknowledgeCascade() {
    Controller& master = controllers.master;
    std::optional<uint8_t> level = Acknowledge(master);
    if (level != kCascadeInput || !Cascaded(master)) {
        UpdateMaster();
        return VectorOf(master, level);
    }
    uint8_t vector = VectorOf(controllers.slave, Acknowledge(controllers.slave));
    Update();
    return vector;
}

void WriteOcw2(Controller& controller, uint8_t value) {
    uint8_t level = value & kLevelMask;
    switch (value & kOcw2CommandMask) {
        case kOcw2NonSpecificEoi: EndInterrupt(controller, HighestInService(controller), false); break;
        case kOcw2SpecificEoi: EndInterrupt(controller, level, false); break;
        case kOcw2RotateNonSpecificEoi: EndInterrupt(controller, HighestInService(controller), true); break;
        case kOcw2RotateSpecificEoi: EndInterrupt(controller, level, true); break;
        case kOcw2SetPriority: controller.lowestPriority = level; break;
        case kOcw2RotateAutoEoiSet: controller.rotateOnAutoEoi = true; break;
        case kOcw2RotateAutoEoiClear: controller.rotateOnAutoEoi = false; break;
        default: break;  // no operation
    }
}

// What ICW1 starts with (8259A data sheet, "Initialization Command Words"):
// the edge sense circuit reset (a request needs a new rising edge), the mask
// cleared, IR7 the lowest priority, special mask off, status read from IRR,
// the ICW4 functions off until ICW4 says otherwise, and nothing in service.
// The input levels stay.
struct ByteReset {
    uint8_t Controller::*field;
    uint8_t value;
};
struct FlagReset {
    bool Controller::*field;
    bool value;
};
constexpr ByteReset kIcw1Bytes[] = {{&Controller::irr, 0}, {&Controller::isr, 0}, {&Controller::imr, 0},
                                    {&Controller::lowestPriority, 7}, {&Controller::vectorBase, 0},
                                    {&Controller::cascade, 0}};
constexpr FlagReset kIcw1Flags[] = {{&Controller::readIsr, false},     {&Controller::pollNext, false},
                                    {&Controller::specialMask, false}, {&Controller::autoEoi, false},
                                    {&Controller::rotateOnAutoEoi, false}};

void WriteCommand(Controller& controller, uint8_t value) {
    if (value & kIcw1) {
        for (const ByteReset& reset : kIcw1Bytes) controller.*reset.field = reset.value;
        for (const FlagReset& reset : kIcw1Flags) controller.*reset.field = reset.value;
        controller.needsIcw4 = value & kIcw1NeedsIcw4;
        controller.single = value & kIcw1Single;
        controller.levelTriggered = value & kIcw1LevelTriggered;
        controller.expecting = Expecting::Icw2;
        return;
    }
    if (value & kOcw3) {
        if (value & kOcw3ReadRegister) controller.readIsr = value & kOcw3ReadIsr;
        if (value & kOcw3SpecialMaskChange) controller.specialMask = value & kOcw3SetSpecialMask;
        controller.pollNext = value & kOcw3Poll;
        return;
    }
    WriteOcw2(controller, value);
}

void WriteData(Controller& controller, uint8_t value) {
    switch (controller.expecting) {
        case Expecting::Icw2:
            controller.vectorBase = value & kVectorBaseMask;
            controller.expecting = !controller.single ? Expecting::Icw3
                                   : controller.needsIcw4 ? Expecting::Icw4
                                                          : Expecting::Ocw;
            return;
        case Expecting::Icw3:
            controller.cascade = value;
            controller.expecting = controller.needsIcw4 ? Expecting::Icw4 : Expecting::Ocw;
            return;
        case Expecting::Icw4:
            controller.autoEoi = value & kIcw4AutoEoi;
            controller.expecting = Expecting::Ocw;
            return;
        case Expecting::Ocw: controller.imr = value; return;
    }
}

class PicPorts final : public IoDevice {
public:
    uint8_t ReadPort(uint16_t port) override {
        Controller& controller = ControllerAt(port);
        if (IsData(port)) return controller.imr;
        if (controller.pollNext) {
            uint8_t word = Poll(controller);
            Update();
            return word;
        }
        return controller.readIsr ? controller.isr : controller.irr;
    }
    void WritePort(uint16_t port, uint8_t value) override {
        Controller& controller = ControllerAt(port);
        if (IsData(port))
            WriteData(controller, value);
        else
            WriteCommand(controller, value);
        Update();
    }

private:
    static bool IsData(uint16_t port) { return port == kMasterDataPort || port == kSlaveDataPort; }
    static Controller& ControllerAt(uint16_t port) {
        return port >= kSlaveCommandPort ? controllers.slave : controllers.master;
    }
} picPorts;

}  // namespace

void InstallInterruptControllers() {
    controllers = Controllers{};
    ClaimPorts(kMasterCommandPort, 2, &picPorts);
    ClaimPorts(kSlaveCommandPort, 2, &picPorts);
    AttachInterruptController({[](void*) { return AcknowledgeCascade(); }});
    Update();
}

void ProgramAsBios() {
    constexpr uint8_t kIcw1Bios = kIcw1 | kIcw1NeedsIcw4;  // edge-triggered, cascaded
    constexpr uint8_t kIcw4Bios = 0x01;                    // 8086 mode, normal EOI
    OutPort(kMasterCommandPort, kIcw1Bios);
    OutPort(kMasterDataPort, kMasterVectorBase);
    OutPort(kMasterDataPort, Bit(kCascadeInput));
    OutPort(kMasterDataPort, kIcw4Bios);
    OutPort(kSlaveCommandPort, kIcw1Bios);
    OutPort(kSlaveDataPort, kSlaveVectorBase);
    OutPort(kSlaveDataPort, kCascadeInput);
    OutPort(kSlaveDataPort, kIcw4Bios);
    OutPort(kMasterDataPort, kBiosMasterMask);
    OutPort(kSlaveDataPort, kBiosSlaveMask);
}

void SetIrqLevel(unsigned irq, bool level) {
    if (irq >= 16) return;
    Controller& controller = irq < 8 ? controllers.master : controllers.slave;
    unsigned input = irq & kLevelMask;
    // A level the input already has changes neither edge nor level state.
    if (bool(controller.lines & Bit(input)) == level) return;
    SetLine(controller, input, level);
    // Any other master input reaches no further than the master's output;
    // input 2 may also carry the slave's, which Update puts back.
    if (irq < 8 && input != kCascadeInput)
        UpdateMaster();
    else
        Update();
}

}  // namespace pc::pic
