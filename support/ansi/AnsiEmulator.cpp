#include "support/ansi/AnsiEmulator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "support/ansi/AnsiColours.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"

namespace support::ansi {
namespace {

constexpr char kEscape = 0x1B;
constexpr char kLineFeed = 0x0A;
constexpr char kFormFeed = 0x0C;
constexpr char kBell = 0x07;

constexpr size_t kPendingLimit = 10;
constexpr int kParameterCount = 5;
constexpr int kDigitLimit = 5;
constexpr int kLargestValue = 32767;  // parameter values are signed 16-bit

// Erases act on an 80-column screen whatever the window; the rows are the window's.
constexpr int kEraseColumns = 80;

constexpr uint8_t kForegroundMask = 0x0F;
constexpr uint8_t kBackgroundMask = 0xF0;
constexpr uint8_t kBrightBit = 0x08;
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kDefaultAttribute = 0x07;
constexpr uint8_t kConcealedAttribute = 0x00;

enum class Parse : uint8_t {
    Text,         // 0: ordinary text
    Escape,       // 1: after ESC
    Introducer,   // 2: after ESC "["
    Separator,    // 3: after a ";"
    Digits,       // 4: inside a parameter's digits
};

struct Parameter {
    int value = 0;   // the digits read so far, at most kDigitLimit of them
    int digits = 0;  // 0: empty, so the parameter takes its default
};

struct Emulator {
    // The sequence after its ESC, kept to be written as text if it proves invalid.
    std::array<char, kPendingLimit> pending{};
    size_t pendingLength = 0;
    std::array<Parameter, kParameterCount> parameters{};
    int index = 0;  // the parameter now being read, 0-based
    Parse state = Parse::Text;
    bool reverse = false;  // SGR 7: the attribute is kept with its nibbles swapped
    bool bright = false;   // SGR 1 (and 4): foreground bit 3 forced on
    bool blink = false;    // SGR 5 (and 6): bit 7 forced on
    int savedColumn = 1;
    int savedRow = 1;
} emulator;

// Bytes that end a run of plain text.
constexpr std::array<bool, 256> kTextStops = [] {
    std::array<bool, 256> stops{};
    for (char ch : {kEscape, kLineFeed, kFormFeed, kBell}) stops[static_cast<unsigned char>(ch)] = true;
    return stops;
}();

void ResetParser() {
    emulator.state = Parse::Text;
    emulator.pendingLength = 0;
    emulator.index = 0;
    emulator.parameters = {};
}

std::string_view Pending() { return {emulator.pending.data(), emulator.pendingLength}; }

void Keep(char ch) {
    if (emulator.pendingLength < kPendingLimit) emulator.pending[emulator.pendingLength++] = ch;
}

void Abandon() {
    console::Write(Pending());
    ResetParser();
}

// An unknown final character: the sequence is shown as text, but a form feed or
// bell caught inside it still does its job.
void WritePendingAsText() {
    std::string_view pending = Pending();
    size_t start = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i] != kFormFeed && pending[i] != kBell) continue;
        console::Write(pending.substr(start, i - start));
        if (pending[i] == kFormFeed) LocalClearScreen();
        if (pending[i] == kBell) LocalBell();
        start = i + 1;
    }
    console::Write(pending.substr(start));
}

uint8_t SwapNibbles(uint8_t attribute) { return uint8_t(attribute << 4 | attribute >> 4); }

void SetGraphicRendition(int count, const std::array<int, kParameterCount>& values) {
    uint8_t attribute = console::TextAttribute();
    for (int k = 0; k < count; ++k) {
        if (emulator.reverse) attribute = SwapNibbles(attribute);
        uint8_t low = attribute & kForegroundMask;
        uint8_t high = attribute & kBackgroundMask;
        int value = values[k];
        if (value == 0) {
            attribute = kDefaultAttribute;
            emulator.reverse = emulator.bright = emulator.blink = false;
        } else if (value == 1 || value == 4) {
            emulator.bright = true;  // no underline on a colour screen: it shows as bright
        } else if (value == 5 || value == 6) {
            emulator.blink = true;
        } else if (value == 7) {
            emulator.reverse = true;
        } else if (value == 8) {
            attribute = kConcealedAttribute;
        } else if (value == 27) {
            emulator.reverse = false;
        } else if (value >= 30 && value <= 37) {
            attribute = uint8_t(high | PcColourOfAnsiDigit(value - 30));
        } else if (value >= 40 && value <= 47) {
            attribute = uint8_t(low | PcColourOfAnsiDigit(value - 40) << 4);
        }
        if (emulator.reverse) attribute = SwapNibbles(attribute);
        if (emulator.bright) attribute |= kBrightBit;
        if (emulator.blink) attribute |= kBlinkBit;
    }
    console::SetTextAttribute(attribute);
}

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

void Execute(char final) {
    // Defaults in one place. An empty SGR parameter is 0, as terminals take it
    // (ESC "[m" resets); every other command takes an empty parameter as 1.
    std::array<int, kParameterCount> values{};
    std::array<bool, kParameterCount> defaulted{};
    for (int k = 0; k < kParameterCount; ++k) {
        const Parameter& parameter = emulator.parameters[k];
        defaulted[k] = parameter.digits == 0;
        values[k] = defaulted[k] ? (final == 'm' ? 0 : 1) : std::min(parameter.value, kLargestValue);
    }
    if ((final == 'J' || final == 'K') && defaulted[0]) values[0] = 2;
    if (final >= 'A' && final <= 'D' && values[0] == 0) values[0] = 1;

    switch (final) {
        case 'H':  // CUP
        case 'f':  // HVP
            console::GoTo(std::max(1, values[1]), std::max(1, values[0]));
            break;
        case 'A':  // CUU
            MoveCursor(0, -values[0]);
            break;
        case 'B':  // CUD
            MoveCursor(0, values[0]);
            break;
        case 'C':  // CUF
            MoveCursor(values[0], 0);
            break;
        case 'D':  // CUB
            MoveCursor(-values[0], 0);
            break;
        case 'J':  // ED
            EraseInDisplay(values[0]);
            break;
        case 'K':  // EL
            EraseInLine(values[0]);
            break;
        case 'h':  // SM
        case 'l':  // RM: the local screen keeps its mode
            break;
        case 'm':  // SGR
            SetGraphicRendition(emulator.index + 1, values);
            break;
        case 's':  // SCOSC
            emulator.savedColumn = console::WhereColumn();
            emulator.savedRow = console::WhereRow();
            break;
        case 'u':  // SCORC
            console::GoTo(emulator.savedColumn, emulator.savedRow);
            break;
        default:
            WritePendingAsText();
            break;
    }
}

void LineFeed() {
    // A row scrolled in at the bottom takes the attribute of the LF; keep it black.
    uint8_t attribute = console::TextAttribute();
    console::SetTextAttribute(attribute & kForegroundMask);
    console::Write(std::string_view(&kLineFeed, 1));
    console::SetTextAttribute(attribute);
}

// Plain text from position at: the run up to the next control goes to the
// console in one write. Returns the position after what was used.
size_t FeedText(std::string_view text, size_t at) {
    size_t end = at;
    while (end < text.size() && !kTextStops[static_cast<unsigned char>(text[end])]) ++end;
    if (end > at) console::Write(text.substr(at, end - at));
    if (end == text.size()) return end;
    switch (text[end]) {
        case kEscape:
            emulator.state = Parse::Escape;
            break;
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
    return end + 1;
}

void FeedParameter(char ch) {
    Parameter& parameter = emulator.parameters[emulator.index];
    if (ch >= '0' && ch <= '9') {
        if (parameter.digits < kDigitLimit) {
            parameter.value = parameter.value * 10 + (ch - '0');
            ++parameter.digits;
        }
        emulator.state = Parse::Digits;
        return;
    }
    if (ch == '=' || ch == '?') return;  // private-mode markers say nothing to us
    if (ch == ';') {
        if (emulator.state == Parse::Separator) {
            Abandon();
            return;
        }
        emulator.state = Parse::Separator;
        if (++emulator.index >= kParameterCount) Abandon();
        return;
    }
    Execute(ch);
    ResetParser();
}

void FeedSequence(char ch) {
    Keep(ch);
    if (emulator.state != Parse::Escape) {
        FeedParameter(ch);
        return;
    }
    if (ch == '[') {
        emulator.state = Parse::Introducer;
        return;
    }
    Abandon();  // the ESC itself is dropped; what followed it shows as text
}

}  // namespace

void AnsiEmulatorWrite(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        if (emulator.state == Parse::Text) {
            at = FeedText(text, at);
        } else {
            FeedSequence(text[at++]);
        }
    }
}

void AnsiEmulatorReset() { ResetParser(); }

void AnsiEmulatorPowerOn() { emulator = Emulator{}; }

}  // namespace support::ansi
