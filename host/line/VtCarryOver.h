#pragma once
#include <cstdint>
#include <string>

// The door writes DOS ANSI: ESC[2J clears and homes the cursor, a glyph in
// the last column moves the cursor to the next row at once, FF clears the
// screen. VT-style terminals (xterm, PuTTY, browser terminals) leave the
// cursor where it was on ESC[2J, hold a pending wrap after column 80 (so a
// full row followed by CR LF lands one row short) and take FF for a line
// feed. This follows the door's cursor column through the sequences that
// move it and adds what a VT terminal needs to draw the PC's picture. No
// system calls; CP437 in, CP437 out.
namespace pc::line {

inline constexpr int kScreenColumns = 80;

class VtCarryOver {
public:
    void Carry(uint8_t byte, std::string& out);

private:
    enum class Parse : uint8_t { Text, Escape, Csi };

    void Text(uint8_t byte, std::string& out);
    void Control(uint8_t final, std::string& out);
    int Parameter(size_t index, int fallback) const;

    Parse parse_ = Parse::Text;
    std::string parameters_;  // of the control sequence being read
    int column_ = 1;
    int savedColumn_ = 1;
};

}  // namespace pc::line
