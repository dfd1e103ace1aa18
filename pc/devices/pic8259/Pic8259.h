#pragma once
#include <cstdint>
#include <optional>

// The AT's two cascaded 8259A interrupt controllers: the master at 20h/21h
// serving IRQ 0-7, the slave at A0h/A1h serving IRQ 8-15 through the master's
// input 2.
//
// What the model leaves out, so that no one takes the silence for support:
// - special fully nested mode (ICW4 bit 4): the bit is taken and ignored, so a
//   master with a level of the slave in service blocks a higher request of the
//   slave until the master's EOI, as in fully nested mode;
// - buffered mode and its master/slave pin (ICW4 bits 2-3): which controller
//   is the master is fixed by its ports;
// - MCS-80/85 mode (ICW4 bit 0 clear, ICW1 bit 2 and bits 7-5): every
//   acknowledge answers an 8086 vector, ICW2's bits 7-3 with the level;
// - cascade wiring other than the AT's: one slave, on master input 2 (the
//   master's ICW3 bit 2), its own ICW3 read and kept but not checked;
// - a request that goes away before the CPU acknowledges it takes the CPU's
//   request with it: the CPU never sees an IR7 for it. IR7's vector for an
//   acknowledge with nothing deliverable is modelled, and the poll's "none".
namespace pc::pic {

inline constexpr uint16_t kMasterCommandPort = 0x20;
inline constexpr uint16_t kMasterDataPort = 0x21;
inline constexpr uint16_t kSlaveCommandPort = 0xA0;
inline constexpr uint16_t kSlaveDataPort = 0xA1;

// Command port: ICW1 has bit 4 set; otherwise bit 3 tells OCW3 from OCW2.
inline constexpr uint8_t kIcw1 = 0x10;
inline constexpr uint8_t kIcw1NeedsIcw4 = 0x01;
inline constexpr uint8_t kIcw1Single = 0x02;
inline constexpr uint8_t kIcw1LevelTriggered = 0x08;
inline constexpr uint8_t kOcw3 = 0x08;
inline constexpr uint8_t kOcw3ReadRegister = 0x02;  // with bit 0: 1 = ISR, 0 = IRR
inline constexpr uint8_t kOcw3ReadIsr = 0x01;
inline constexpr uint8_t kOcw3Poll = 0x04;           // the next command-port read is the poll word
inline constexpr uint8_t kOcw3SetSpecialMask = 0x20; // with kOcw3SpecialMaskChange: 1 = on, 0 = off
inline constexpr uint8_t kOcw3SpecialMaskChange = 0x40;
inline constexpr uint8_t kPollRequest = 0x80;        // poll word: an interrupt was pending; bits 2-0 its level
inline constexpr uint8_t kIcw4AutoEoi = 0x02;

// OCW2 commands in bits 7-5.
inline constexpr uint8_t kOcw2NonSpecificEoi = 0x20;
inline constexpr uint8_t kOcw2SpecificEoi = 0x60;
inline constexpr uint8_t kOcw2RotateNonSpecificEoi = 0xA0;
inline constexpr uint8_t kOcw2RotateSpecificEoi = 0xE0;
inline constexpr uint8_t kOcw2SetPriority = 0xC0;
inline constexpr uint8_t kOcw2RotateAutoEoiSet = 0x80;
inline constexpr uint8_t kOcw2RotateAutoEoiClear = 0x00;

inline constexpr uint8_t kCascadeInput = 2;
inline constexpr uint8_t kMasterVectorBase = 0x08;
inline constexpr uint8_t kSlaveVectorBase = 0x70;

// One 8259A: its registers, its initialisation sequence, its priorities and
// what it hands over at an acknowledge. It knows nothing of ports or of the
// other controller.
class Pic8259 {
public:
    // The programmed vector base (ICW2), and whether it runs without a slave (ICW1).
    uint8_t VectorBase() const { return vectorBase_; }
    bool HasSlaveOn(unsigned input) const { return !single_ && (cascade_ & (1u << input)); }
    bool InputHigh(unsigned input) const { return lines_ & (1u << input); }
    bool AutoEoi() const { return autoEoi_; }
    // Past its initialisation: a data-port write is a mask, a command an operation.
    bool Programmed() const { return expecting_ == Expecting::Ocw; }

    // An input's level changes: the edge (or the level) sets a request.
    void SetInput(unsigned input, bool high);
    // The request it would hand the CPU now: unmasked and above every level in
    // service. Asked after every change; nearly always there is none.
    std::optional<uint8_t> Deliverable() const;
    // The CPU's acknowledge: the level handed over (none when the request went
    // away), now in service unless automatic EOI ends it at once.
    std::optional<uint8_t> Acknowledge();
    // The vector an acknowledge answers with: IR7's when it had no level.
    uint8_t VectorOf(std::optional<uint8_t> level) const;

    uint8_t ReadCommand();
    uint8_t ReadData() const { return imr_; }
    void WriteCommand(uint8_t value);
    void WriteData(uint8_t value);

private:
    enum class Expecting { Ocw, Icw2, Icw3, Icw4 };

    unsigned HighestLevel() const;
    uint8_t ByPriority(uint8_t bits) const;
    uint8_t LevelAt(unsigned rank) const;
    std::optional<uint8_t> HighestInService() const;
    void Reopen();
    void EndInterrupt(std::optional<uint8_t> level, bool rotate);
    void WriteOcw2(uint8_t value);
    void Initialise(uint8_t icw1);

    uint8_t irr_ = 0;             // interrupt request register, 1 = requested, not yet acknowledged
    uint8_t isr_ = 0;             // in-service register, 1 = being served
    uint8_t imr_ = 0xFF;          // interrupt mask register, 1 = masked
    uint8_t lines_ = 0;           // input levels as last seen, 1 = high
    uint8_t vectorBase_ = 0;      // ICW2, low three bits zero
    uint8_t cascade_ = 0;         // ICW3: master, 1 = a slave on that input; slave, its input number
    uint8_t lowestPriority_ = 7;  // the level that rotation put last; fixed priority leaves 7 there
    // The levels a request would be delivered at now: unmasked and above every
    // level that blocks. Kept as ISR, IMR, priority and special mask change,
    // so that a request line's change asks only this.
    uint8_t open_ = 0;
    bool readIsr_ = false;        // OCW3: the command port reads ISR (else IRR)
    bool pollNext_ = false;       // OCW3 poll command: the next command-port read is the poll word
    bool specialMask_ = false;    // OCW3 special mask mode: a masked level in service blocks no other level
    bool autoEoi_ = false;        // ICW4 bit 1: acknowledge also ends the interrupt
    bool rotateOnAutoEoi_ = false;
    bool levelTriggered_ = false; // ICW1 bit 3
    bool single_ = false;         // ICW1 bit 1: no cascade
    bool needsIcw4_ = false;
    Expecting expecting_ = Expecting::Ocw;
};

// The AT's pair: the slave's output on master input 2, the master's output to
// the CPU (its INTR), and the four ports.
class CascadedPics {
public:
    // A device's interrupt output (IRQ 0-15). Requests are taken on the rising
    // edge; an output that stays high raises no second request.
    void SetIrqLevel(unsigned irq, bool level);
    // The CPU's acknowledge: the vector it runs.
    uint8_t Acknowledge();

    uint8_t ReadPort(uint16_t port);
    void WritePort(uint16_t port, uint8_t value);

    // The outputs recomputed: the slave's into the master, the master's to the CPU.
    void Update();

private:
    void UpdateMaster();
    bool Cascaded() const { return master_.HasSlaveOn(kCascadeInput); }
    Pic8259& At(uint16_t port) { return port >= kSlaveCommandPort ? slave_ : master_; }

    Pic8259 master_;
    Pic8259 slave_;
};

// Claims the four ports, attaches the controllers to the CPU and leaves them
// as at power-on: unprogrammed, everything masked.
void InstallInterruptControllers();
// What the BIOS writes at power-on: ICW1-ICW4 with vector bases 08h and 70h,
// the slave on master input 2, every line masked except the timer, the
// keyboard and the cascade.
void ProgramAsBios();

// A device's interrupt output (IRQ 0-15), on the machine's controllers.
void SetIrqLevel(unsigned irq, bool level);

}  // namespace pc::pic
