#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "pc/machine/FarPtr.h"

namespace pc {

inline constexpr uint32_t kMemorySize = 0x100000;

// Typed little-endian access to the PC's memory. Reads of the BIOS data area are
// check points (see Machine.h), so a program that polls the tick count or the
// keyboard buffer there sees time pass and keys arrive.
uint8_t PeekByte(FarPtr address);
uint16_t PeekWord(FarPtr address);
uint32_t PeekDword(FarPtr address);
void PokeByte(FarPtr address, uint8_t value);
void PokeWord(FarPtr address, uint16_t value);
void PokeDword(FarPtr address, uint32_t value);
void ReadBlock(FarPtr address, std::span<uint8_t> into);
void WriteBlock(FarPtr address, std::span<const uint8_t> from);
void FillBlock(FarPtr address, size_t length, uint8_t value);

// The device models' and firmware's own view of memory: no check points.
namespace memory {
uint8_t* Raw();
uint8_t RawByte(uint32_t linear);
uint16_t RawWord(uint32_t linear);
uint32_t RawDword(uint32_t linear);
void SetRawByte(uint32_t linear, uint8_t value);
void SetRawWord(uint32_t linear, uint16_t value);
void SetRawDword(uint32_t linear, uint32_t value);
void Clear();
}  // namespace memory

}  // namespace pc
