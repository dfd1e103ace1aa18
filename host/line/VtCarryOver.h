#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The door writes DOS ANSI. VT-style terminals (xterm, PuTTY, browser
// terminals) differ: ESC[2J leaves the cursor where it was, ESC[J and ESC[K
// without a parameter erase only after the cursor, a glyph in column 80
// leaves a pending wrap (so a full row followed by CR LF lands one row short),
// FF is a line feed, ESC[s and ESC[u may be unknown, a cursor move past the
// edge stops there instead of being ignored, underline is underline rather
// than bright, and a row scrolled in takes the current background. This
// follows the door's cursor through what moves it and writes what a VT
// terminal needs to draw the PC's picture. No system calls; CP437 in, CP437 out.
namespace host::line {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kBlackBackground = 40;

class VtCarryOver {
public:
    void Carry(uint8_t byte, std::string& out);

private:
    enum class Parse : uint8_t { Text, Escape, Csi };

    void Text(uint8_t byte, std::string& out);
    void Glyph(uint8_t byte, std::string& out);
    void LineFeed(std::string& out);
    void Control(uint8_t final, std::string& out);
    void Rendition(std::string& out);
    void MoveTo(int column, int row, std::string& out);
    std::vector<int> Numbers() const;  // the parameters; -1 where one is left out

    Parse parse_ = Parse::Text;
    std::string parameters_;  // of the control sequence being read
    int column_ = 1, row_ = 1;
    int savedColumn_ = 1, savedRow_ = 1;
    int background_ = kBlackBackground;  // the SGR number of the background in use

};

}  // namespace host::line
