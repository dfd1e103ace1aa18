#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint16_t kCarryFlag = 0x0001;
inline constexpr uint16_t kZeroFlag = 0x0040;
inline constexpr uint16_t kInterruptFlag = 0x0200;

// The registers a software interrupt or far call passes, as on an 8086.
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t si = 0, di = 0, bp = 0;
    uint16_t ds = 0, es = 0;
    uint16_t flags = 0;

    uint8_t al() const { return uint8_t(ax); }
    uint8_t ah() const { return uint8_t(ax >> 8); }
    uint8_t bl() const { return uint8_t(bx); }
    uint8_t bh() const { return uint8_t(bx >> 8); }
    uint8_t cl() const { return uint8_t(cx); }
    uint8_t ch() const { return uint8_t(cx >> 8); }
    uint8_t dl() const { return uint8_t(dx); }
    uint8_t dh() const { return uint8_t(dx >> 8); }
    void SetAl(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
    void SetAh(uint8_t v) { ax = uint16_t((ax & 0x00FF) | v << 8); }
    void SetBl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
    void SetBh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | v << 8); }
    void SetCl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
    void SetCh(uint8_t v) { cx = uint16_t((cx & 0x00FF) | v << 8); }
    void SetDl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
    void SetDh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | v << 8); }

    bool Carry() const { return flags & kCarryFlag; }
    void SetCarry(bool on) { flags = uint16_t(on ? flags | kCarryFlag : flags & ~kCarryFlag); }
    bool Zero() const { return flags & kZeroFlag; }
    void SetZero(bool on) { flags = uint16_t(on ? flags | kZeroFlag : flags & ~kZeroFlag); }
};

}  // namespace pc
