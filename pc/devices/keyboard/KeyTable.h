#pragma once
#include <cstdint>

#include "pc/devices/keyboard/Keyboard.h"

// What a PC keyboard and its BIOS make of a key pressed with Shift, Ctrl or Alt:
// the ASCII and scan-code pair int 16h returns, and the shift flags held.
namespace pc::keyboard {

enum class NamedKey {
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Home, Up, PageUp, Left, Right, End, Down, PageDown, Insert, Delete,
    Enter, Backspace, Tab, Escape,
};

// Modifier bits as a terminal reports them.
enum Modifier : uint8_t { kNoModifier = 0, kShiftModifier = 1, kAltModifier = 2, kCtrlModifier = 4 };

Key KeyFor(NamedKey key, uint8_t modifiers);
// A printable ASCII character (20h-7Eh) as typed; Shift is implied by the
// character itself (capitals and the upper symbols of a US keyboard).
Key KeyForCharacter(char character, uint8_t modifiers);
// A control character 00h-1Fh typed as Ctrl plus a key.
Key KeyForControl(uint8_t control);
// A character above 7Fh, as typed with Alt and the numeric keypad: no scan code.
Key KeyForKeypadEntry(uint8_t character);

}  // namespace pc::keyboard
