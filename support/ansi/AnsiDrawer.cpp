#include "support/ansi/AnsiDrawer.h"

#include <algorithm>
#include <string>

#include "support/ansi/AnsiColours.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"

namespace support::ansi {
namespace {

// Erases act on an 80-column screen whatever the window; the rows are the window's.
constexpr int kEraseColumns = 80;

constexpr uint8_t kForegroundMask = 0x0F;
constexpr uint8_t kBackgroundMask = 0xF0;
constexpr uint8_t kBrightBit = 0x08;
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kDefaultAttribute = 0x07;
constexpr uint8_t kConcealedAttribute = 0x00;

// A parameter's value, or the command's default when it is empty. An empty
// SGR parameter is 0, as terminals take it (ESC "[m" resets); every other
// command takes an empty parameter as 1, but ED and EL take an empty first
// one as 2 and the moves a first one of 0 as 1.
int ValueOr(const Parameter& parameter, int empty) { return parameter.Empty() ? empty : parameter.value; }

int MoveCount(const ControlSequence& sequence) { return std::max(1, ValueOr(sequence.parameters[0], 1)); }

int EraseMode(const ControlSequence& sequence) { return ValueOr(sequence.parameters[0], 2); }

uint8_t SwapNibbles(uint8_t attribute) { return uint8_t(attribute << 4 | attribute >> 4); }

int EraseRows() { return console::WindowBottom() - console::WindowTop() + 1; }

void EraseColumns(int row, int first, int last) {
    console::GoTo(first, row);
    if (last >= kEraseColumns) {
        console::ClearToEndOfLine();
        return;
    }
    if (last >= first) console::Write(std::string(size_t(last - first + 1), ' '));
}

void EraseRange(int firstColumn, int firstRow, int lastColumn, int lastRow) {
    int column = console::WhereColumn();
    int row = console::WhereRow();
    if (firstRow == lastRow) {
        EraseColumns(firstRow, firstColumn, lastColumn);
    } else {
        EraseColumns(firstRow, firstColumn, kEraseColumns);
        for (int between = firstRow + 1; between < lastRow; ++between) EraseColumns(between, 1, kEraseColumns);
        EraseColumns(lastRow, 1, lastColumn);
    }
    console::GoTo(column, row);
}

void MoveCursor(int columns, int rows) {
    int column = std::max(1, console::WhereColumn() + columns);
    int row = std::max(1, console::WhereRow() + rows);
    console::GoTo(column, row);
}

void EraseInDisplay(int mode) {
    int column = console::WhereColumn();
    int row = console::WhereRow();
    if (mode == 0) EraseRange(column, row, kEraseColumns, EraseRows());
    if (mode == 1) EraseRange(1, 1, column, row);
    if (mode == 2) LocalClearScreen();
}

void EraseInLine(int mode) {
    int column = console::WhereColumn();
    int row = console::WhereRow();
    if (mode == 0) console::ClearToEndOfLine();
    if (mode == 1) EraseRange(1, row, column, row);
    if (mode == 2) EraseRange(1, row, kEraseColumns, row);
}

void LineFeed() {
    // A row scrolled in at the bottom takes the attribute of the LF; keep it black.
    uint8_t attribute = console::TextAttribute();
    console::SetTextAttribute(attribute & kForegroundMask);
    console::Write(std::string_view(&kLineFeed, 1));
    console::SetTextAttribute(attribute);
}

// One SGR parameter applied to the attribute as the screen holds it.
uint8_t Rendered(uint8_t attribute, int value, RenditionModes& modes) {
    if (modes.reverse) attribute = SwapNibbles(attribute);
    uint8_t low = attribute & kForegroundMask;
    uint8_t high = attribute & kBackgroundMask;
    if (value == 0) {
        attribute = kDefaultAttribute;
        modes = RenditionModes{};
    } else if (value == 1 || value == 4) {
        modes.bright = true;  // no underline on a colour screen: it shows as bright
    } else if (value == 5 || value == 6) {
        modes.blink = true;
    } else if (value == 7) {
        modes.reverse = true;
    } else if (value == 8) {
        attribute = kConcealedAttribute;
    } else if (value == 27) {
        modes.reverse = false;
    } else if (value >= 30 && value <= 37) {
        attribute = uint8_t(high | PcColourOfAnsiDigit(value - 30));
    } else if (value >= 40 && value <= 47) {
        attribute = uint8_t(low | PcColourOfAnsiDigit(value - 40) << 4);
    }
    if (modes.reverse) attribute = SwapNibbles(attribute);
    if (modes.bright) attribute |= kBrightBit;
    if (modes.blink) attribute |= kBlinkBit;
    return attribute;
}

// A sequence not carried out shows as text, but a form feed or bell caught
// inside it still does its job.
void WriteAsText(std::string_view sequence) {
    size_t start = 0;
    for (size_t i = 0; i < sequence.size(); ++i) {
        if (sequence[i] != kFormFeed && sequence[i] != kBell) continue;
        console::Write(sequence.substr(start, i - start));
        if (sequence[i] == kFormFeed) LocalClearScreen();
        if (sequence[i] == kBell) LocalBell();
        start = i + 1;
    }
    console::Write(sequence.substr(start));
}

}  // namespace

void AnsiDrawer::Print(std::string_view text) { console::Write(text); }

void AnsiDrawer::Control(char control) {
    switch (control) {
        case kLineFeed:
            LineFeed();
            break;
        case kFormFeed:
            LocalClearScreen();
            break;
        case kBell:
            LocalBell();
            break;
    }
}

void AnsiDrawer::Sequence(const ControlSequence& sequence) {
    switch (sequence.final) {
        case 'H':  // CUP
        case 'f':  // HVP
            console::GoTo(std::max(1, ValueOr(sequence.parameters[1], 1)),
                          std::max(1, ValueOr(sequence.parameters[0], 1)));
            break;
        case 'A':  // CUU
            MoveCursor(0, -MoveCount(sequence));
            break;
        case 'B':  // CUD
            MoveCursor(0, MoveCount(sequence));
            break;
        case 'C':  // CUF
            MoveCursor(MoveCount(sequence), 0);
            break;
        case 'D':  // CUB
            MoveCursor(-MoveCount(sequence), 0);
            break;
        case 'J':  // ED
            EraseInDisplay(EraseMode(sequence));
            break;
        case 'K':  // EL
            EraseInLine(EraseMode(sequence));
            break;
        case 'h':  // SM
        case 'l':  // RM: the local screen keeps its mode
            break;
        case 'm':  // SGR
            SetGraphicRendition(sequence);
            break;
        case 's':  // SCOSC
            savedColumn_ = console::WhereColumn();
            savedRow_ = console::WhereRow();
            break;
        case 'u':  // SCORC
            console::GoTo(savedColumn_, savedRow_);
            break;
        default:
            WriteAsText(sequence.text);
            break;
    }
}

void AnsiDrawer::SetGraphicRendition(const ControlSequence& sequence) {
    uint8_t attribute = console::TextAttribute();
    RenditionModes modes = modes_;
    for (int k = 0; k < sequence.count; ++k) attribute = Rendered(attribute, ValueOr(sequence.parameters[k], 0), modes);
    modes_ = modes;
    console::SetTextAttribute(attribute);
}

}  // namespace support::ansi
