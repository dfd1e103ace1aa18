#include "support/console/Console.h"

#include <algorithm>

#include "pc/Run.h"
#include "pc/bios/BiosDataArea.h"
#include "pc/dos/ConsoleDevice.h"
#include "pc/dos/Files.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace support::console {
namespace {

constexpr uint8_t kVideoVector = 0x10;
constexpr uint8_t kKeyboardVector = 0x16;
constexpr uint8_t kSystemVector = 0x15;

// int 10h functions.
constexpr uint8_t kSetMode = 0x00;
constexpr uint8_t kSetCursor = 0x02;
constexpr uint8_t kScrollUp = 0x06;
constexpr uint8_t kWriteCells = 0x09;
constexpr uint8_t kTeletype = 0x0E;
constexpr uint16_t kLoad8x8Font = 0x1112;
// int 16h and int 15h functions.
constexpr uint8_t kReadKey = 0x00;
constexpr uint8_t kKeyStatus = 0x01;
constexpr uint8_t kWait = 0x86;

// The speaker: PIT channel 2 and the system control port.
constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kPitCommand = 0x43;
constexpr uint16_t kSystemControl = 0x61;
constexpr uint8_t kChannel2SquareWave = 0xB6;
constexpr uint8_t kSpeakerOn = 0x03;  // gate and data
constexpr uint32_t kPitInputHz = 1193182;

constexpr uint16_t kMonochromeSegment = 0xB000;
constexpr uint16_t kColourSegment = 0xB800;
constexpr uint8_t kMonochromeMode = 0x07;
constexpr int kDefaultRows = 25;

constexpr char kBell = 0x07, kBackspace = 0x08, kLineFeed = 0x0A, kCarriageReturn = 0x0D;

// Screen coordinates here are zero-based; the interface is one-based.
struct ConsoleState {
    int columns = 80, rows = kDefaultRows;
    uint16_t segment = kColourSegment;
    int left = 0, top = 0, right = 79, bottom = kDefaultRows - 1;  // the window, inclusive
    uint8_t attribute = 0x07;
    bool directVideo = true;
    uint16_t startMode = kMode80x25Colour;
    int pendingScan = -1;  // the scan code the next read returns after a 0
};

ConsoleState state;

struct Cursor {
    int row, column;
};

// The BIOS keeps page 0's cursor in its data area (column, then row), where
// int 10h function 03h finds it too: read there, it spares every write an
// interrupt.
Cursor GetCursor() {
    uint16_t position = pc::PeekWord(pc::bda::At(pc::bda::kCursorPosition));
    return {position >> 8, position & 0xFF};
}

void SetCursor(Cursor cursor) {
    pc::Registers registers;
    registers.SetAh(kSetCursor);
    registers.SetDh(uint8_t(cursor.row));
    registers.SetDl(uint8_t(cursor.column));
    pc::Intr(kVideoVector, registers);
}

// The screen's shape from the BIOS data area; CGA and MDA BIOSes leave the row
// count at 0 and always show 25 rows.
void ReadScreenShape() {
    uint8_t mode = pc::PeekByte(pc::bda::At(pc::bda::kVideoMode));
    uint8_t rowsMinusOne = pc::PeekByte(pc::bda::At(pc::bda::kScreenRowsMinusOne));
    state.columns = std::max<int>(1, pc::PeekWord(pc::bda::At(pc::bda::kScreenColumns)));
    state.rows = rowsMinusOne ? rowsMinusOne + 1 : kDefaultRows;
    state.segment = mode == kMonochromeMode ? kMonochromeSegment : kColourSegment;
}

void WholeScreenWindow() {
    state.left = 0;
    state.top = 0;
    state.right = state.columns - 1;
    state.bottom = state.rows - 1;
}

void ScrollWindowUp(uint8_t lines) {
    pc::Registers registers;
    registers.SetAh(kScrollUp);
    registers.SetAl(lines);
    registers.SetBh(state.attribute);
    registers.SetCh(uint8_t(state.top));
    registers.SetCl(uint8_t(state.left));
    registers.SetDh(uint8_t(state.bottom));
    registers.SetDl(uint8_t(state.right));
    pc::Intr(kVideoVector, registers);
}

// Puts count copies of a character at the cursor in the current attribute;
// the cursor does not move.
void PutCells(Cursor at, uint8_t character, int count) {
    if (state.directVideo) {
        uint16_t cell = uint16_t(state.attribute << 8 | character);
        for (int i = 0; i < count; ++i)
            pc::PokeWord(pc::FarPtr{state.segment, uint16_t((at.row * state.columns + at.column + i) * 2)}, cell);
        return;
    }
    SetCursor(at);
    pc::Registers registers;
    registers.SetAh(kWriteCells);
    registers.SetAl(character);
    registers.SetBl(state.attribute);
    registers.SetBh(0);
    registers.cx = uint16_t(count);
    pc::Intr(kVideoVector, registers);
}

void Ring() {
    pc::Registers registers;
    registers.SetAh(kTeletype);
    registers.SetAl(kBell);
    pc::Intr(kVideoVector, registers);
}

void NextRow(Cursor& cursor) {
    if (++cursor.row <= state.bottom) return;
    cursor.row = state.bottom;
    ScrollWindowUp(1);
}

bool InsideScreen(Cursor cursor) {
    return cursor.row >= 0 && cursor.row < state.rows && cursor.column >= 0 && cursor.column < state.columns;
}

}  // namespace

bool SysopTerminalPresent() { return pc::SysopTerminalAttached(); }

void ResetConsole() {
    state = ConsoleState{};
    ReadScreenShape();
    WholeScreenWindow();
    uint16_t mode = pc::PeekByte(pc::bda::At(pc::bda::kVideoMode));
    state.startMode = uint16_t(state.rows > kDefaultRows ? mode + kFont8x8 : mode);
    // The run-time's standard output (DOS handle 1 on CON) writes through this
    // console, in its window and attribute; lines typed for standard input echo
    // through the BIOS at the same cursor.
    pc::dos::SetConsoleDevice(pc::dos::ReadConsoleLine, [](std::span<const uint8_t> from) {
        Write(std::string_view(reinterpret_cast<const char*>(from.data()), from.size()));
    });
}

void SetWindow(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || left > right || top > bottom || right > state.columns || bottom > state.rows) return;
    state.left = left - 1;
    state.top = top - 1;
    state.right = right - 1;
    state.bottom = bottom - 1;
    SetCursor({state.top, state.left});
}

int WindowTop() { return state.top + 1; }
int WindowBottom() { return state.bottom + 1; }

void GoTo(int column, int row) {
    if (column < 1 || row < 1 || column > state.right - state.left + 1 || row > state.bottom - state.top + 1) return;
    SetCursor({state.top + row - 1, state.left + column - 1});
}

int WhereColumn() { return GetCursor().column - state.left + 1; }
int WhereRow() { return GetCursor().row - state.top + 1; }

uint8_t TextAttribute() { return state.attribute; }
void SetTextAttribute(uint8_t attribute) { state.attribute = attribute; }

void SetForeground(uint8_t colour) {
    constexpr uint8_t kBlinkBit = 0x80, kBlinkingColours = 16;
    state.attribute = uint8_t((state.attribute & 0x70) | (colour & 0x0F) | (colour >= kBlinkingColours ? kBlinkBit : 0));
}

void SetBackground(uint8_t colour) { state.attribute = uint8_t((state.attribute & 0x8F) | (colour & 0x07) << 4); }

void Write(std::string_view text) {
    Cursor cursor = GetCursor();
    for (char character : text) {
        switch (character) {
            case kCarriageReturn: cursor.column = state.left; break;
            case kLineFeed: NextRow(cursor); break;
            case kBackspace:
                if (cursor.column > state.left) --cursor.column;
                break;
            case kBell: Ring(); break;
            default:
                if (InsideScreen(cursor)) PutCells(cursor, uint8_t(character), 1);
                if (++cursor.column > state.right) {
                    cursor.column = state.left;
                    NextRow(cursor);
                }
        }
    }
    SetCursor(cursor);
}

void ClearWindow() {
    ScrollWindowUp(0);
    SetCursor({state.top, state.left});
}

void ClearToEndOfLine() {
    Cursor cursor = GetCursor();
    if (!InsideScreen(cursor) || cursor.column > state.right) return;
    PutCells(cursor, ' ', state.right - cursor.column + 1);
    SetCursor(cursor);
}

bool KeyPressed() {
    if (state.pendingScan >= 0) return true;
    pc::Registers registers;
    registers.SetAh(kKeyStatus);
    pc::Intr(kKeyboardVector, registers);
    return !registers.Zero();
}

uint8_t ReadKey() {
    if (state.pendingScan >= 0) {
        uint8_t scan = uint8_t(state.pendingScan);
        state.pendingScan = -1;
        return scan;
    }
    pc::Registers registers;
    registers.SetAh(kReadKey);
    pc::Intr(kKeyboardVector, registers);
    if (registers.al() == 0) state.pendingScan = registers.ah();
    return registers.al();
}

void SetTextMode(uint16_t mode) {
    pc::Registers registers;
    registers.SetAh(kSetMode);
    registers.SetAl(uint8_t(mode));
    pc::Intr(kVideoVector, registers);
    if (mode & kFont8x8) {
        pc::Registers font;
        font.ax = kLoad8x8Font;
        pc::Intr(kVideoVector, font);
    }
    ReadScreenShape();
    WholeScreenWindow();
}

uint16_t CurrentMode() { return state.startMode; }

void ToneOn(unsigned hertz) {
    if (hertz == 0) return ToneOff();
    uint32_t divisor = std::clamp<uint32_t>(kPitInputHz / hertz, 1, 0xFFFF);
    pc::OutPort(kPitCommand, kChannel2SquareWave);
    pc::OutPort(kPitChannel2, uint8_t(divisor));
    pc::OutPort(kPitChannel2, uint8_t(divisor >> 8));
    pc::OutPort(kSystemControl, pc::InPort(kSystemControl) | kSpeakerOn);
}

void ToneOff() { pc::OutPort(kSystemControl, pc::InPort(kSystemControl) & ~kSpeakerOn); }

void Delay(unsigned milliseconds) {
    // The BIOS wait takes 32 bits of microseconds: a longer delay goes in parts.
    uint64_t remaining = uint64_t{milliseconds} * 1000;
    while (remaining) {
        uint32_t part = uint32_t(std::min<uint64_t>(remaining, UINT32_MAX));
        pc::Registers registers;
        registers.SetAh(kWait);
        registers.cx = uint16_t(part >> 16);
        registers.dx = uint16_t(part);
        pc::Intr(kSystemVector, registers);
        remaining -= part;
    }
}

void SetDirectVideo(bool on) { state.directVideo = on; }

}  // namespace support::console
