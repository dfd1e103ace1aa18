#include "support/runtime/Vectors.h"

#include <array>
#include <cstdint>

#include "pc/machine/Machine.h"

namespace support::runtime {
namespace {

constexpr std::array<uint8_t, 19> kVectors{0x00, 0x02, 0x1B, 0x21, 0x23, 0x24, 0x34, 0x35, 0x36, 0x37,
                                           0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x75};

std::array<pc::FarPtr, kVectors.size()> saved;

}  // namespace

void SaveStartVectors() {
    for (size_t i = 0; i < kVectors.size(); ++i) saved[i] = pc::GetIntVec(kVectors[i]);
}

void SwapVectors() {
    for (size_t i = 0; i < kVectors.size(); ++i) {
        pc::FarPtr current = pc::GetIntVec(kVectors[i]);
        pc::SetIntVec(kVectors[i], saved[i]);
        saved[i] = current;
    }
}

}  // namespace support::runtime
