#include "pc/machine/Memory.h"

#include <array>
#include <cstring>

#include "pc/machine/Machine.h"

namespace pc {
namespace {

std::array<uint8_t, kMemorySize> ram;

constexpr uint32_t kBiosDataStart = 0x400;
constexpr uint32_t kBiosDataEnd = 0x500;

// The tick count and the midnight flag after it.
constexpr uint32_t kTickCountStart = 0x46C;
constexpr uint32_t kTickCountEnd = 0x471;

void CheckPointIfBiosData(uint32_t linear) {
    if (linear < kBiosDataStart || linear >= kBiosDataEnd) return;
    bool tickCount = linear >= kTickCountStart && linear < kTickCountEnd;
    CheckPoint(tickCount ? CheckPointKind::TickCountRead : CheckPointKind::BiosDataRead);
}

uint32_t Wrap(uint32_t linear) { return linear & (kMemorySize - 1); }

}  // namespace

namespace memory {
uint8_t* Raw() { return ram.data(); }
uint8_t RawByte(uint32_t linear) { return ram[Wrap(linear)]; }
uint16_t RawWord(uint32_t linear) { return uint16_t(RawByte(linear) | RawByte(linear + 1) << 8); }
uint32_t RawDword(uint32_t linear) { return RawWord(linear) | uint32_t{RawWord(linear + 2)} << 16; }
void SetRawByte(uint32_t linear, uint8_t value) { ram[Wrap(linear)] = value; }
void SetRawWord(uint32_t linear, uint16_t value) {
    SetRawByte(linear, uint8_t(value));
    SetRawByte(linear + 1, uint8_t(value >> 8));
}
void SetRawDword(uint32_t linear, uint32_t value) {
    SetRawWord(linear, uint16_t(value));
    SetRawWord(linear + 2, uint16_t(value >> 16));
}
void Clear() { ram.fill(0); }
}  // namespace memory

uint8_t PeekByte(FarPtr address) {
    CheckPointIfBiosData(address.Linear());
    return memory::RawByte(address.Linear());
}
uint16_t PeekWord(FarPtr address) {
    CheckPointIfBiosData(address.Linear());
    return uint16_t(memory::RawByte(address.Linear()) | memory::RawByte((address + 1).Linear()) << 8);
}
uint32_t PeekDword(FarPtr address) {
    CheckPointIfBiosData(address.Linear());
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | memory::RawByte((address + uint16_t(i)).Linear());
    return value;
}
void PokeByte(FarPtr address, uint8_t value) { memory::SetRawByte(address.Linear(), value); }
void PokeWord(FarPtr address, uint16_t value) {
    PokeByte(address, uint8_t(value));
    PokeByte(address + 1, uint8_t(value >> 8));
}
void PokeDword(FarPtr address, uint32_t value) {
    PokeWord(address, uint16_t(value));
    PokeWord(address + 2, uint16_t(value >> 16));
}
void ReadBlock(FarPtr address, std::span<uint8_t> into) {
    for (size_t i = 0; i < into.size(); ++i) into[i] = memory::RawByte(address.Linear() + uint32_t(i));
}
void WriteBlock(FarPtr address, std::span<const uint8_t> from) {
    for (size_t i = 0; i < from.size(); ++i) memory::SetRawByte(address.Linear() + uint32_t(i), from[i]);
}
void FillBlock(FarPtr address, size_t length, uint8_t value) {
    for (size_t i = 0; i < length; ++i) memory::SetRawByte(address.Linear() + uint32_t(i), value);
}

}  // namespace pc
