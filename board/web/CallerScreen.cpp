#include "board/web/CallerScreen.h"

#include <algorithm>
#include <cstdint>

#include "host/terminal/Cp437.h"

namespace board::web {
namespace {

constexpr int kStatusBarRows = 2;
// The bar's background is light grey whatever its text colours (and on a monochrome screen too).
constexpr uint8_t kBackgroundBits = 0x70;
constexpr uint8_t kBarBackground = 0x70;
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kBrightBit = 0x08;
// PC colour numbers to the ANSI digits (the PC puts blue at 1, ANSI red).
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

uint8_t AttributeOf(uint16_t cell) { return uint8_t(cell >> 8); }

// The SGR that gives a cell's attribute from a reset: colours as the door's
// own colour codes send them (bright as bold, blinking as blink), or the
// monochrome adapter's underline, reverse and hidden.
std::string Sgr(uint8_t attribute, host::Monochrome monochrome) {
    std::string text = "\x1b[0";
    if (attribute & kBrightBit) text += ";1";
    if (attribute & kBlinkBit) text += ";5";
    if (monochrome == host::Monochrome::Yes) {
        uint8_t colours = attribute & 0x77;
        if (colours == 0x70) text += ";7";
        else if (colours == 0x01) text += ";4";
        else if (colours == 0x00) text += ";8";
        return text + "m";
    }
    text += ";3";
    text += kAnsiDigit[attribute & 0x07];
    text += ";4";
    text += kAnsiDigit[attribute >> 4 & 0x07];
    return text + "m";
}

// NUL and FFh show blank, as on the PC.
std::string Glyph(uint16_t cell) {
    auto character = uint8_t(cell);
    if (character == 0x00 || character == 0xFF) return " ";
    return host::Cp437ToUtf8(character);
}

// A cell the clear left as it must be: a blank on black, not underlined.
bool ClearedCell(uint16_t cell, host::Monochrome monochrome) {
    auto character = uint8_t(cell);
    uint8_t attribute = AttributeOf(cell);
    bool blank = character == ' ' || character == 0x00 || character == 0xFF;
    bool underlined = monochrome == host::Monochrome::Yes && (attribute & 0x77) == 0x01;
    return blank && (attribute & kBackgroundBits) == 0 && !underlined;
}

// The row's cells up to its last one the clear did not leave as it is.
int DrawnColumns(const host::ScreenPicture& picture, int row) {
    int columns = picture.columns;
    while (columns > 0 && ClearedCell(picture.Cell(row, columns - 1), picture.monochrome)) --columns;
    return columns;
}

std::string MoveTo(int row, int column) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// The first of the picture's rows the caller's first row shows.
int FirstCallerRow(const host::ScreenPicture& picture, int sysopRows) {
    int rows = picture.rows - sysopRows;
    if (rows <= kCallerRows) return sysopRows;
    int cursorBelowBar = std::max(0, picture.cursorRow - sysopRows);
    return sysopRows + std::clamp(cursorBelowBar - (kCallerRows - 1), 0, rows - kCallerRows);
}

}  // namespace

int SysopRows(const host::ScreenPicture& picture) {
    if (picture.rows <= kStatusBarRows) return 0;
    for (int row = 0; row < kStatusBarRows; ++row)
        for (int column = 0; column < picture.columns; ++column)
            if ((AttributeOf(picture.Cell(row, column)) & kBackgroundBits) != kBarBackground) return 0;
    return kStatusBarRows;
}

std::string CallerScreenText(const host::ScreenPicture& picture) {
    std::string text = "\x1b[?25l\x1b[0m\x1b[2J";
    int first = FirstCallerRow(picture, SysopRows(picture));
    int last = std::min(picture.rows, first + kCallerRows);
    int shownAttribute = -1;
    for (int row = first; row < last; ++row) {
        text += MoveTo(row - first, 0);
        for (int column = 0, drawn = DrawnColumns(picture, row); column < drawn; ++column) {
            uint16_t cell = picture.Cell(row, column);
            if (AttributeOf(cell) != shownAttribute) {
                shownAttribute = AttributeOf(cell);
                text += Sgr(AttributeOf(cell), picture.monochrome);
            }
            text += Glyph(cell);
        }
    }
    if (picture.rows == 0 || picture.columns == 0) return text + "\x1b[H\x1b[?25h";
    int cursorRow = std::clamp(picture.cursorRow, first, last - 1);
    int cursorColumn = std::clamp(picture.cursorColumn, 0, picture.columns - 1);
    text += Sgr(AttributeOf(picture.Cell(cursorRow, cursorColumn)), picture.monochrome);
    text += MoveTo(cursorRow - first, cursorColumn);
    if (picture.cursor != host::CursorShape::Hidden) text += "\x1b[?25h";
    return text;
}

}  // namespace board::web
