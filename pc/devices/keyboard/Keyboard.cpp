#include "pc/devices/keyboard/Keyboard.h"

#include <array>
#include <deque>

#include "pc/bios/BiosDataArea.h"
#include "pc/machine/Memory.h"

namespace pc::keyboard {
namespace {

// The shift state of each buffered key, by the key's offset in segment 0040h
// (the buffer words have no room for it).
std::array<uint8_t, 0x80> bufferedShift{};

uint16_t Field(uint16_t offset) { return memory::RawWord(bda::At(offset).Linear()); }
void SetField(uint16_t offset, uint16_t value) { memory::SetRawWord(bda::At(offset).Linear(), value); }

// The next slot after one, wrapping from the buffer's end to its start as the
// BIOS does with whatever limits 0080h/0082h hold.
uint16_t Next(uint16_t offset) {
    uint16_t next = uint16_t(offset + 2);
    return next >= Field(bda::kKeyboardBufferLimit) ? Field(bda::kKeyboardBufferStart) : next;
}

// A program may move the buffer; keys outside the first 256 bytes of the
// segment then carry no shift state.
uint8_t ShiftAt(uint16_t offset) { return offset / 2u < bufferedShift.size() ? bufferedShift[offset / 2] : 0; }
void SetShiftAt(uint16_t offset, uint8_t shift) {
    if (offset / 2u < bufferedShift.size()) bufferedShift[offset / 2] = shift;
}

std::deque<Key> typed;  // typed on the host, not yet in the buffer

}  // namespace

void ResetKeyboard() {
    typed.clear();
    bufferedShift.fill(0);
    SetField(bda::kKeyboardBufferStart, bda::kKeyboardBuffer);
    SetField(bda::kKeyboardBufferLimit, bda::kKeyboardBufferEnd);
    SetField(bda::kKeyboardHead, bda::kKeyboardBuffer);
    SetField(bda::kKeyboardTail, bda::kKeyboardBuffer);
    memory::SetRawByte(bda::At(bda::kShiftFlags).Linear(), 0);
}

bool PushKey(Key key) {
    uint16_t tail = Field(bda::kKeyboardTail);
    uint16_t next = Next(tail);
    if (next == Field(bda::kKeyboardHead)) return false;
    SetField(tail, key.Word());
    SetShiftAt(tail, key.shift & kShiftKeys);
    SetField(bda::kKeyboardTail, next);
    return true;
}

void TypeKey(Key key) { typed.push_back(key); }

bool TypedKeyDeliverable() { return !typed.empty() && !PeekKey(); }

void DeliverTypedKey() {
    if (typed.empty() || PeekKey()) return;
    PushKey(typed.front());
    typed.pop_front();
}

std::optional<Key> PeekKey() {
    uint16_t head = Field(bda::kKeyboardHead);
    if (head == Field(bda::kKeyboardTail)) return std::nullopt;
    uint16_t word = Field(head);
    return Key{uint8_t(word), uint8_t(word >> 8), ShiftAt(head)};
}

std::optional<Key> TakeKey() {
    std::optional<Key> key = PeekKey();
    if (!key) return key;
    SetField(bda::kKeyboardHead, Next(Field(bda::kKeyboardHead)));
    uint32_t flags = bda::At(bda::kShiftFlags).Linear();
    memory::SetRawByte(flags, uint8_t((memory::RawByte(flags) & ~kShiftKeys) | key->shift));
    return key;
}

uint8_t ShiftFlags() { return memory::RawByte(bda::At(bda::kShiftFlags).Linear()); }

}  // namespace pc::keyboard
