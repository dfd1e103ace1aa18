#pragma once
#include <compare>
#include <cstdint>

namespace pc {

// A real-mode address. The linear address wraps at 1 MiB, as on an 8088.
struct FarPtr {
    uint16_t segment = 0;
    uint16_t offset = 0;

    constexpr uint32_t Linear() const { return ((uint32_t{segment} << 4) + offset) & 0xFFFFF; }
    constexpr FarPtr operator+(uint16_t delta) const { return {segment, uint16_t(offset + delta)}; }
    constexpr bool IsNull() const { return segment == 0 && offset == 0; }
    constexpr auto operator<=>(const FarPtr&) const = default;
};

}  // namespace pc
