#include "pc/devices/pic8259/Pic8259.h"

#include <bit>

#include "pc/machine/Machine.h"

namespace pc::pic {
namespace {

constexpr uint8_t kOcw2CommandMask = 0xE0;
constexpr uint8_t kLevelMask = 0x07;
constexpr uint8_t kVectorBaseMask = 0xF8;
constexpr uint8_t kSpuriousLevel = 7;
constexpr uint8_t kBiosMasterMask = 0xF8;  // timer, keyboard and cascade open
constexpr uint8_t kBiosSlaveMask = 0xFF;

uint8_t Bit(unsigned level) { return uint8_t(1u << level); }

bool IsData(uint16_t port) { return port == kMasterDataPort || port == kSlaveDataPort; }

}  // namespace

// Priority order as bit order: the levels rotated so that the highest
// priority one (the level after the one rotation put last) is bit 0.
unsigned Pic8259::HighestLevel() const { return (lowestPriority_ + 1u) & kLevelMask; }

uint8_t Pic8259::ByPriority(uint8_t bits) const { return std::rotr(bits, int(HighestLevel())); }

uint8_t Pic8259::LevelAt(unsigned rank) const { return uint8_t((rank + HighestLevel()) & kLevelMask); }

std::optional<uint8_t> Pic8259::HighestInService() const {
    if (!isr_) return std::nullopt;
    return LevelAt(unsigned(std::countr_zero(ByPriority(isr_))));
}

// In special mask mode (8259A data sheet, OCW3) a level that is masked no
// longer holds back the levels below it. A level both requested and in
// service blocks itself: a request must rank strictly higher than every
// level that blocks.
void Pic8259::Reopen() {
    uint8_t blocking = specialMask_ ? uint8_t(isr_ & ~imr_) : isr_;
    int blocked = std::countr_zero(ByPriority(blocking));  // 8 when nothing blocks
    uint8_t ranks = uint8_t((1u << blocked) - 1);         // the ranks above it
    open_ = uint8_t(std::rotl(ranks, int(HighestLevel())) & ~imr_);
}

[[gnu::always_inline]] inline std::optional<uint8_t> Pic8259::Deliverable() const {
    uint8_t requests = uint8_t(irr_ & open_);
    if (!requests) return std::nullopt;
    return LevelAt(unsigned(std::countr_zero(ByPriority(requests))));
}

void Pic8259::SetInput(unsigned input, bool high) {
    uint8_t bit = Bit(input);
    bool wasHigh = lines_ & bit;
    lines_ = high ? uint8_t(lines_ | bit) : uint8_t(lines_ & ~bit);
    if (levelTriggered_) {
        irr_ = high ? uint8_t(irr_ | bit) : uint8_t(irr_ & ~bit);
        return;
    }
    if (high && !wasHigh) irr_ |= bit;
    // A request withdrawn before the CPU took it is forgotten (no spurious IRQ 7).
    if (!high) irr_ &= uint8_t(~bit);
}

void Pic8259::EndInterrupt(std::optional<uint8_t> level, bool rotate) {
    if (!level) return;
    isr_ &= uint8_t(~Bit(*level));
    if (rotate) lowestPriority_ = *level;
}

[[gnu::always_inline]] inline std::optional<uint8_t> Pic8259::Acknowledge() {
    std::optional<uint8_t> level = Deliverable();
    if (!level) return std::nullopt;
    if (!levelTriggered_) irr_ &= uint8_t(~Bit(*level));
    if (autoEoi_) {
        if (rotateOnAutoEoi_) lowestPriority_ = *level;
    } else {
        isr_ |= Bit(*level);
    }
    Reopen();
    return level;
}

uint8_t Pic8259::VectorOf(std::optional<uint8_t> level) const {
    return uint8_t(vectorBase_ + level.value_or(kSpuriousLevel));
}

// The poll command (8259A data sheet): the read that follows it is taken as an
// interrupt acknowledge, and answers whether a request was pending and its level.
uint8_t Pic8259::ReadCommand() {
    if (pollNext_) {
        pollNext_ = false;
        std::optional<uint8_t> level = Acknowledge();
        return level ? uint8_t(kPollRequest | *level) : 0;
    }
    return readIsr_ ? isr_ : irr_;
}

void Pic8259::WriteOcw2(uint8_t value) {
    uint8_t level = value & kLevelMask;
    switch (value & kOcw2CommandMask) {
        case kOcw2NonSpecificEoi: EndInterrupt(HighestInService(), false); break;
        case kOcw2SpecificEoi: EndInterrupt(level, false); break;
        case kOcw2RotateNonSpecificEoi: EndInterrupt(HighestInService(), true); break;
        case kOcw2RotateSpecificEoi: EndInterrupt(level, true); break;
        case kOcw2SetPriority: lowestPriority_ = level; break;
        case kOcw2RotateAutoEoiSet: rotateOnAutoEoi_ = true; break;
        case kOcw2RotateAutoEoiClear: rotateOnAutoEoi_ = false; break;
        default: break;  // no operation
    }
}

// What ICW1 starts with (8259A data sheet, "Initialization Command Words"):
// the edge sense circuit reset (a request needs a new rising edge), the mask
// cleared, IR7 the lowest priority, special mask off, status read from IRR,
// the ICW4 functions off until ICW4 says otherwise, and nothing in service.
// The input levels stay.
void Pic8259::Initialise(uint8_t icw1) {
    uint8_t lines = lines_;
    *this = Pic8259{};
    lines_ = lines;
    imr_ = 0;
    needsIcw4_ = icw1 & kIcw1NeedsIcw4;
    single_ = icw1 & kIcw1Single;
    levelTriggered_ = icw1 & kIcw1LevelTriggered;
    expecting_ = Expecting::Icw2;
}

void Pic8259::WriteCommand(uint8_t value) {
    if (value & kIcw1) {
        Initialise(value);
    } else if (value & kOcw3) {
        if (value & kOcw3ReadRegister) readIsr_ = value & kOcw3ReadIsr;
        if (value & kOcw3SpecialMaskChange) specialMask_ = value & kOcw3SetSpecialMask;
        pollNext_ = value & kOcw3Poll;
    } else {
        WriteOcw2(value);
    }
    Reopen();
}

void Pic8259::WriteData(uint8_t value) {
    switch (expecting_) {
        case Expecting::Icw2:
            vectorBase_ = value & kVectorBaseMask;
            expecting_ = !single_ ? Expecting::Icw3 : needsIcw4_ ? Expecting::Icw4 : Expecting::Ocw;
            return;
        case Expecting::Icw3:
            cascade_ = value;
            expecting_ = needsIcw4_ ? Expecting::Icw4 : Expecting::Ocw;
            return;
        case Expecting::Icw4:
            autoEoi_ = value & kIcw4AutoEoi;
            expecting_ = Expecting::Ocw;
            return;
        case Expecting::Ocw:
            imr_ = value;
            Reopen();
            return;
    }
}

// The master's output goes to the CPU.
[[gnu::always_inline]] inline void CascadedPics::UpdateMaster() { SetInterruptRequest(master_.Deliverable().has_value()); }

// The slave's output feeds master input 2; recomputed after every change that
// may reach the slave or how the two are wired, the master's output after all.
void CascadedPics::Update() {
    if (Cascaded()) master_.SetInput(kCascadeInput, slave_.Deliverable().has_value());
    UpdateMaster();
}

void CascadedPics::SetIrqLevel(unsigned irq, bool level) {
    if (irq >= 16) return;
    Pic8259& controller = irq < 8 ? master_ : slave_;
    unsigned input = irq & kLevelMask;
    // A level the input already has changes neither edge nor level state.
    if (controller.InputHigh(input) == level) return;
    controller.SetInput(input, level);
    // Any other master input reaches no further than the master's output;
    // input 2 may also carry the slave's, which Update puts back.
    if (irq < 8 && input != kCascadeInput)
        UpdateMaster();
    else
        Update();
}

// The master's level, or the slave's behind the cascade input; only then can
// the slave's output have changed.
uint8_t CascadedPics::Acknowledge() {
    std::optional<uint8_t> level = master_.Acknowledge();
    if (level != kCascadeInput || !Cascaded()) {
        // The level now in service outranks every request still waiting (the
        // acknowledge took the highest): only automatic EOI, which puts none
        // in service, can leave another one deliverable.
        if (level && !master_.AutoEoi())
            SetInterruptRequest(false);
        else
            UpdateMaster();
        return master_.VectorOf(level);
    }
    uint8_t vector = slave_.VectorOf(slave_.Acknowledge());
    Update();
    return vector;
}

uint8_t CascadedPics::ReadPort(uint16_t port) {
    Pic8259& controller = At(port);
    if (IsData(port)) return controller.ReadData();
    uint8_t value = controller.ReadCommand();
    Update();  // a poll may have acknowledged
    return value;
}

void CascadedPics::WritePort(uint16_t port, uint8_t value) {
    Pic8259& controller = At(port);
    bool wiring = &controller == &master_ && (!controller.Programmed() || (value & kIcw1));
    if (IsData(port))
        controller.WriteData(value);
    else
        controller.WriteCommand(value);
    // An operation command to the master (its EOI after every interrupt)
    // reaches no further than its own output; the slave's, and how the two
    // are wired, may change the cascade input.
    if (wiring || &controller == &slave_)
        Update();
    else
        UpdateMaster();
}

namespace {

// The one pair of the machine, at a fixed address as every IRQ change reaches it.
CascadedPics controllers;

const IoPort picPorts = PortsOf(controllers);

}  // namespace

void SetIrqLevel(unsigned irq, bool level) { controllers.SetIrqLevel(irq, level); }

void InstallInterruptControllers() {
    controllers = CascadedPics{};
    ClaimPorts(kMasterCommandPort, 2, &picPorts);
    ClaimPorts(kSlaveCommandPort, 2, &picPorts);
    AttachInterruptController({[](void* pics) { return static_cast<CascadedPics*>(pics)->Acknowledge(); },
                               &controllers});
    controllers.Update();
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

}  // namespace pc::pic
