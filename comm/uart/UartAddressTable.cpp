/*
 * Holds the address, IRQ and vector of eight ports in one writable table that starts as a copy of
 * fixed defaults. Before an open reads an entry, ApplyCom34Mode may replace that of COM3 or COM4
 * with one of two fixed alternatives, picked by the current mode or, in Detect, by asking the BIOS
 * about the machine. SetPortResources edits an entry in place and, for those two ports, turns the
 * mode to LeaveAlone, because otherwise the next open would overwrite the edit.
 */
#include "comm/uart/UartAddressTable.h"

#include "comm/CommStatus.h"
#include "comm/uart/UartRegisters.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace comm::uart {
namespace {

constexpr std::array<UartAddress, kComCount> kBuiltIn = {{
    {0x3F8, 4, 0x0C},
    {0x2F8, 3, 0x0B},
    {0x3E8, 4, 0x0C},
    {0x2E8, 3, 0x0B},
    {0x4220, 3, 0x0B},
    {0x4228, 3, 0x0B},
    {0x5220, 3, 0x0B},
    {0x5228, 3, 0x0B},
}};
constexpr std::array<UartAddress, 2> kPs2Com34 = {{{0x3220, 3, 0x0B}, {0x3228, 3, 0x0B}}};
constexpr std::array<UartAddress, 2> kAtCom34 = {{{0x3E8, 4, 0x0C}, {0x2E8, 3, 0x0B}}};

constexpr uint8_t kCom3 = 2;
constexpr uint8_t kCom4 = 3;

constexpr pc::FarPtr kModelByte{0xF000, 0xFFFE};
constexpr uint8_t kLastNonMicroChannelModel = 0xFC;  // model bytes above are PCs, XTs, PCjrs
constexpr uint8_t kSystemServices = 0x15;
constexpr uint16_t kGetConfiguration = 0xC000;
constexpr uint16_t kConfigModel = 2;
constexpr uint16_t kConfigSubmodel = 3;
constexpr uint8_t kSubmodelNotMicroChannel = 0x80;
constexpr uint8_t kAtModel = 0xFC;
constexpr uint8_t kLastAtSubmodel = 3;  // model FCh beyond this submodel are PS/2 50/60

std::array<UartAddress, kComCount> table = kBuiltIn;
Com34Mode com34Mode = Com34Mode::Detect;

bool IsCom34(uint8_t comIndex) { return comIndex == kCom3 || comIndex == kCom4; }

}  // namespace

void ResetAddressTable() {
    table = kBuiltIn;
    com34Mode = Com34Mode::Detect;
}

// The index wraps, so 8 reaches the entry for 0 instead of reading past the array. The reference
// is to the live table, so writing through it changes later opens.
UartAddress& AddressOf(uint8_t comIndex) { return table[comIndex % kComCount]; }
Com34Mode CurrentCom34Mode() { return com34Mode; }
void SetCom34Mode(Com34Mode mode) { com34Mode = mode; }

void ApplyCom34Mode(uint8_t comIndex) {
    if (!IsCom34(comIndex) || com34Mode == Com34Mode::LeaveAlone) return;
    bool ps2 = com34Mode == Com34Mode::Ps2 || (com34Mode == Com34Mode::Detect && IsMicroChannel());
    // Both pairs begin at COM3, so index 3 picks the second element, base 0x3228 or 0x2E8.
    table[comIndex] = (ps2 ? kPs2Com34 : kAtCom34)[comIndex - kCom3];
}

bool IsMicroChannel() {
    if (pc::PeekByte(kModelByte) > kLastNonMicroChannelModel) return false;
    pc::Registers registers;
    registers.ax = kGetConfiguration;
    pc::Intr(kSystemServices, registers);
    if ((registers.es == 0 && registers.bx == 0) || registers.Carry()) return false;
    pc::FarPtr configuration{registers.es, registers.bx};
    uint8_t model = pc::PeekByte(configuration + kConfigModel);
    uint8_t submodel = pc::PeekByte(configuration + kConfigSubmodel);
    if (submodel & kSubmodelNotMicroChannel) return false;
    return model < kAtModel || (model == kAtModel && submodel > kLastAtSubmodel);
}

void SetPortResources(uint8_t comIndex, uint16_t baseAddress, uint8_t irq, uint8_t vector) {
    SetCommStatus(kSuccess);
    UartAddress& entry = AddressOf(comIndex);
    if (baseAddress != 0) entry.base = baseAddress;
    if (irq != 0) {
        entry.irq = irq;
        // IRQ 4 derives vector 0x0C. IRQs from 8 up count from the slave base, so IRQ 10 lies two
        // above it.
        if (vector == 0) entry.vector = uint8_t(irq < 8 ? kMasterVectorBase + irq : kSlaveVectorBase + irq - 8);
    }
    if (vector != 0) {
        entry.vector = vector;
        if (irq == 0) entry.irq = uint8_t(vector <= 15 ? vector - kMasterVectorBase : vector - kSlaveVectorBase + 8);
    }
    if (IsCom34(comIndex)) com34Mode = Com34Mode::LeaveAlone;
}

}  // namespace comm::uart
