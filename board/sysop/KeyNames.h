#pragma once
#include <optional>
#include <string_view>

#include "pc/devices/keyboard/Keyboard.h"

// The sysop's page names the keys it sends: "F1", "Shift+PgUp", "Alt+C",
// "Ctrl+Z", or one typed character ("a", "A", "é"). Modifiers come first, each
// once, in any order: Shift+, Ctrl+, Alt+. The named keys are F1-F12, Home,
// End, PgUp, PgDn, Up, Down, Left, Right, Ins, Del, Enter, Backspace, Tab and
// Esc. The PC's key is what its keyboard and BIOS make of it
// (pc/devices/keyboard/KeyTable.h); a character outside ASCII is typed as the
// PC types it, with Alt on the keypad, and must have a glyph in code page 437.
namespace board::sysop {

// None for a name this keyboard has no key for.
std::optional<pc::keyboard::Key> KeyNamed(std::string_view name);

}  // namespace board::sysop
