#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/devices/keyboard/Keyboard.h"

// The bytes a terminal sends for a key (xterm, tmux, the Linux console, rxvt)
// decoded into what a PC keyboard and its BIOS would give: ASCII, scan code
// and shift state. Pure: no terminal, no time.
namespace pc::host {

// More: more bytes may still come, so a sequence cut short waits for them.
// Final: the short wait has passed; what is there is all there is (a lone Esc
// is the Esc key, not the start of a sequence).
enum class InputEnd { More, Final };

struct DecodedKey {
    size_t consumed = 0;                    // 0: the bytes begin a sequence that needs more
    std::optional<keyboard::Key> key;       // none for bytes that make no PC key
};

// The first key at the start of the bytes (which must not be empty).
DecodedKey DecodeKey(std::string_view bytes, InputEnd end);

// Decodes every whole key in pending and leaves a cut-short sequence there.
std::vector<keyboard::Key> DecodeKeys(std::string& pending, InputEnd end);

}  // namespace pc::host
