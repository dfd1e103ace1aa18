/*
 * Turns a named key, a character or a control code into a Key: ASCII byte, scan code and shift
 * flags. Named keys index a table holding one word per modifier state, while characters, and
 * letters typed with Ctrl, are searched for in a US layout table. Modifiers come in as terminal
 * bits and leave as BIOS flag bits, which are numbered differently. The tables are constant and
 * nothing is kept between calls, so the functions can be called in any order.
 */
#include "pc/devices/keyboard/KeyTable.h"

#include <array>
#include <cstring>

namespace pc::keyboard {
namespace {

struct Codes {
    uint16_t plain, shift, ctrl, alt;  // scan << 8 | ascii
};

// In NamedKey order. The cursor block's Ctrl and Alt forms and F11/F12 are the
// codes of the 101-key keyboard.
constexpr std::array<Codes, 26> kNamed = {{
    {0x3B00, 0x5400, 0x5E00, 0x6800}, {0x3C00, 0x5500, 0x5F00, 0x6900}, {0x3D00, 0x5600, 0x6000, 0x6A00},
    {0x3E00, 0x5700, 0x6100, 0x6B00}, {0x3F00, 0x5800, 0x6200, 0x6C00}, {0x4000, 0x5900, 0x6300, 0x6D00},
    {0x4100, 0x5A00, 0x6400, 0x6E00}, {0x4200, 0x5B00, 0x6500, 0x6F00}, {0x4300, 0x5C00, 0x6600, 0x7000},
    {0x4400, 0x5D00, 0x6700, 0x7100}, {0x8500, 0x8700, 0x8900, 0x8B00}, {0x8600, 0x8800, 0x8A00, 0x8C00},
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200},  // Ins
    {0x5300, 0x5300, 0x9300, 0xA300},  // Del
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x011B, 0x011B, 0x011B, 0x0100},  // Esc
}};

// The US layout: scan code, the character without and with Shift.
struct Position {
    uint8_t scan;
    char plain, shifted;
};
constexpr Position kLayout[] = {
    {0x02, '1', '!'},  {0x03, '2', '@'},  {0x04, '3', '#'},   {0x05, '4', '$'},  {0x06, '5', '%'},
    {0x07, '6', '^'},  {0x08, '7', '&'},  {0x09, '8', '*'},   {0x0A, '9', '('},  {0x0B, '0', ')'},
    {0x0C, '-', '_'},  {0x0D, '=', '+'},  {0x10, 'q', 'Q'},   {0x11, 'w', 'W'},  {0x12, 'e', 'E'},
    {0x13, 'r', 'R'},  {0x14, 't', 'T'},  {0x15, 'y', 'Y'},   {0x16, 'u', 'U'},  {0x17, 'i', 'I'},
    {0x18, 'o', 'O'},  {0x19, 'p', 'P'},  {0x1A, '[', '{'},   {0x1B, ']', '}'},  {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'},  {0x20, 'd', 'D'},  {0x21, 'f', 'F'},   {0x22, 'g', 'G'},  {0x23, 'h', 'H'},
    {0x24, 'j', 'J'},  {0x25, 'k', 'K'},  {0x26, 'l', 'L'},   {0x27, ';', ':'},  {0x28, '\'', '"'},
    {0x29, '`', '~'},  {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'},   {0x2D, 'x', 'X'},  {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'},  {0x30, 'b', 'B'},  {0x31, 'n', 'N'},   {0x32, 'm', 'M'},  {0x33, ',', '<'},
    {0x34, '.', '>'},  {0x35, '/', '?'},  {0x39, ' ', ' '},
};

// Alt with the top row's digits, minus and equals: scan codes 78h-83h.
constexpr char kAltTopRow[] = "1234567890-=";
constexpr uint8_t kAltTopRowFirst = 0x78;
constexpr uint8_t kSpaceScan = 0x39;

// Ctrl with the keys that make 1Ch-1Fh: \ ] 6 -; Ctrl-2 makes NUL with scan 03h.
constexpr uint8_t kControlSymbolScans[] = {0x2B, 0x1B, 0x07, 0x0C};
constexpr uint8_t kCtrlTwoScan = 0x03;

// The two bit sets differ, so the value cannot be passed through: Ctrl with Alt is 6 coming in and
// 0Ch going out. Shift is always reported as the left one.
uint8_t ShiftFlagsFor(uint8_t modifiers) {
    return uint8_t((modifiers & kShiftModifier ? kLeftShift : 0) | (modifiers & kCtrlModifier ? kCtrl : 0) |
                   (modifiers & kAltModifier ? kAlt : 0));
}

// Splits a word the way Key::Word() packs it: 1C0Dh gives ASCII 0Dh and scan code 1Ch.
Key FromWord(uint16_t word, uint8_t modifiers) {
    return Key{uint8_t(word), uint8_t(word >> 8), ShiftFlagsFor(modifiers)};
}

const Position* Find(char character, bool& shifted) {
    for (const Position& position : kLayout) {
        if (position.plain == character || position.shifted == character) {
            // Space has the same character in both columns and so never counts as shifted.
            shifted = position.plain != character;
            return &position;
        }
    }
    return nullptr;
}

}  // namespace

Key KeyFor(NamedKey key, uint8_t modifiers) {
    // The index is not checked, so a new NamedKey needs its row at the same position here.
    const Codes& codes = kNamed[size_t(key)];
    // One column is chosen, Alt before Ctrl before Shift, but the flags still show every modifier
    // held.
    uint16_t word = modifiers & kAltModifier    ? codes.alt
                    : modifiers & kCtrlModifier ? codes.ctrl
                    : modifiers & kShiftModifier ? codes.shift
                                                 : codes.plain;
    return FromWord(word, modifiers);
}

Key KeyForCharacter(char character, uint8_t modifiers) {
    bool shifted = false;
    const Position* position = Find(character, shifted);
    // A character outside the layout keeps its code and gets scan code 0.
    if (!position) return Key{uint8_t(character), 0, ShiftFlagsFor(modifiers)};
    // Lets 'A' arrive without a Shift modifier and still carry the left Shift flag.
    if (shifted) modifiers |= kShiftModifier;
    // Ctrl changes only the flags here; control codes come from KeyForControl. Alt with space
    // keeps its ASCII 20h, unlike the other Alt keys.
    if (!(modifiers & kAltModifier) || position->scan == kSpaceScan)
        return Key{uint8_t(character), position->scan, ShiftFlagsFor(modifiers)};
    // Searching by the unshifted character makes Alt-! the same as Alt-1, 78h; '=' at index 11
    // gives 83h.
    if (const char* top = std::strchr(kAltTopRow, position->plain))
        return Key{0, uint8_t(kAltTopRowFirst + (top - kAltTopRow)), ShiftFlagsFor(modifiers)};
    return Key{0, position->scan, ShiftFlagsFor(modifiers)};
}

Key KeyForControl(uint8_t control) {
    uint8_t flags = ShiftFlagsFor(kCtrlModifier);
    if (control == 0) return Key{0, kCtrlTwoScan, flags};
    if (control <= 26) {
        bool shifted = false;
        // Code 03h becomes 'c', scan code 2Eh. The layout holds all 26 letters, so the result is
        // never null. Codes 08h, 09h and 0Dh become Ctrl-H, Ctrl-I and Ctrl-M; Backspace, Tab and
        // Enter themselves need KeyFor.
        const Position* letter = Find(char('a' + control - 1), shifted);
        return Key{control, letter->scan, flags};
    }
    if (control >= 0x1C && control <= 0x1F) return Key{control, kControlSymbolScans[control - 0x1C], flags};
    // 1Bh ends up here and is the Esc key itself, with no Ctrl flag.
    return KeyFor(NamedKey::Escape, kNoModifier);
}

// The BIOS delivers it when Alt is let go, so no shift key is held by then.
Key KeyForKeypadEntry(uint8_t character) { return Key{character, 0, 0}; }

}  // namespace pc::keyboard
