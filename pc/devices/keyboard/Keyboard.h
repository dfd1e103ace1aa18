#pragma once
#include <cstdint>
#include <optional>

// The keyboard as the BIOS keeps it: the 16-word type-ahead buffer in the BIOS
// data area (0040:001E-003D) with its head and tail, and the shift-flag byte at
// 0040:0017. A key carries the shift state it was typed with; taking it makes
// that state the shift flags, so they show the key most recently delivered.
namespace pc::keyboard {

// Shift-flag bits of 0040:0017.
inline constexpr uint8_t kRightShift = 0x01;
inline constexpr uint8_t kLeftShift = 0x02;
inline constexpr uint8_t kCtrl = 0x04;
inline constexpr uint8_t kAlt = 0x08;
inline constexpr uint8_t kShiftKeys = kRightShift | kLeftShift | kCtrl | kAlt;

struct Key {
    uint8_t ascii = 0;  // 0 for an extended key
    uint8_t scan = 0;
    uint8_t shift = 0;  // shift-flag bits held with the key
    uint16_t Word() const { return uint16_t(scan << 8 | ascii); }
    bool operator==(const Key&) const = default;
};

// Empty buffer at 001Eh-003Dh, head and tail at its start, flags clear.
void ResetKeyboard();
// The keyboard delivers a key into the buffer; false when the buffer is full
// (the key is lost, as on a PC).
bool PushKey(Key key);
std::optional<Key> PeekKey();

// Keys typed on the host arrive in bursts (a paste, a script) faster than anyone
// types. They wait here and reach the buffer one at a time, when the BIOS is
// asked for a key and the buffer is empty, so a program that drops its
// type-ahead after each key loses none of them.
void TypeKey(Key key);
// The BIOS asks: the next typed key into an empty buffer.
void DeliverTypedKey();
// A typed key waits and the buffer is empty: the machine has work, not idle time.
bool TypedKeyDeliverable();
// Removes the next key and sets the shift flags to its state.
std::optional<Key> TakeKey();
uint8_t ShiftFlags();

}  // namespace pc::keyboard
