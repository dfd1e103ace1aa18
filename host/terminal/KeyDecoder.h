#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/devices/keyboard/KeyTable.h"

// The bytes a terminal sends for a key (xterm, tmux, the Linux console, rxvt)
// decoded into what a PC keyboard and its BIOS would give: ASCII, scan code
// and shift state. Pure: no terminal, no time.
namespace host {

// More: more bytes may still come, so a sequence cut short waits for them.
// Final: the short wait has passed; what is there is all there is (a lone Esc
// is the Esc key, not the start of a sequence).
enum class InputEnd { More, Final };

struct DecodedKey {
    size_t consumed = 0;                    // 0: the bytes begin a sequence that needs more
    std::optional<pc::keyboard::Key> key;       // none for bytes that make no PC key
    std::optional<pc::keyboard::NamedKey> named;  // the key a sequence named (cursor, editing, function)
    uint8_t modifiers = 0;                  // the modifiers that sequence carried itself
};

// The first key at the start of the bytes (which must not be empty).
DecodedKey DecodeKey(std::string_view bytes, InputEnd end);

// Decodes every whole key in pending and leaves a cut-short sequence there.
// heldModifiers: what the keyboard itself reports held (the Linux console
// can tell), for named keys whose sequence carries no modifier of its own;
// the console's default keymap sends Shift+Up as plain Up.
std::vector<pc::keyboard::Key> DecodeKeys(std::string& pending, InputEnd end,
                                      uint8_t heldModifiers = pc::keyboard::kNoModifier);

}  // namespace host
