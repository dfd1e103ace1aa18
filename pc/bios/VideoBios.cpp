#include "pc/bios/VideoBios.h"

#include <algorithm>
#include <cstring>

#include "pc/devices/speaker/Speaker.h"
#include "pc/devices/video/Video.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace pc::bios {
namespace {

enum Function : uint8_t {
    kSetMode = 0x00,
    kSetCursorShape = 0x01,
    kSetCursorPosition = 0x02,
    kGetCursor = 0x03,
    kScrollUp = 0x06,
    kScrollDown = 0x07,
    kReadCell = 0x08,
    kWriteCells = 0x09,
    kTeletype = 0x0E,
    kGetMode = 0x0F,
    kCharacterGenerator = 0x11,
    kAlternateSelect = 0x12,
};

constexpr uint8_t kLoad8x8Font = 0x12;       // AH=11h AL: the ROM 8x8 font, text mode
constexpr uint8_t kGetEgaInformation = 0x10;  // AH=12h BL
constexpr uint8_t kKeepMemoryBit = 0x80;      // AH=00h AL bit 7: do not clear video memory
constexpr uint8_t kBell = 0x07, kBackspace = 0x08, kLineFeed = 0x0A, kCarriageReturn = 0x0D;

// AH=12h BL=10h answers: BH 0 colour / 1 monochrome, BL memory (3 = 256 KB),
// CH feature bits, CL switch settings (9: EGA/VGA on an enhanced colour display).
constexpr uint8_t kMemory256K = 0x03;
constexpr uint8_t kColourSwitches = 0x09;
constexpr uint8_t kMonochromeSwitches = 0x0B;

struct Rect {
    int top, left, bottom, right;
};

// Clips the rectangle int 10h 06h/07h gives to the screen; false when nothing is left.
bool ClipToScreen(Rect& rect) {
    rect.bottom = std::min(rect.bottom, video::Rows() - 1);
    rect.right = std::min(rect.right, video::Columns() - 1);
    return rect.top <= rect.bottom && rect.left <= rect.right;
}

void BlankRow(const Rect& rect, int row, uint8_t attribute) {
    for (int column = rect.left; column <= rect.right; ++column)
        video::SetCell(row, column, uint16_t(attribute << 8 | ' '));
}

// A row's cells lie together in video memory: one block move per row, since a
// scroll runs on every line feed at the bottom of the screen.
void CopyRow(const Rect& rect, int from, int to) {
    size_t bytes = size_t(rect.right - rect.left + 1) * 2;
    uint8_t* ram = memory::Raw();
    std::memmove(ram + video::CellAddress(to, rect.left).Linear(), ram + video::CellAddress(from, rect.left).Linear(),
                 bytes);
}

enum class Direction { Up, Down };

// Lines 0, or more than the window holds, blank the whole window.
void Scroll(Rect rect, int lines, uint8_t attribute, Direction direction) {
    if (!ClipToScreen(rect)) return;
    int height = rect.bottom - rect.top + 1;
    if (lines == 0 || lines > height) lines = height;
    if (direction == Direction::Up) {
        for (int row = rect.top; row + lines <= rect.bottom; ++row) CopyRow(rect, row + lines, row);
        for (int row = rect.bottom - lines + 1; row <= rect.bottom; ++row) BlankRow(rect, row, attribute);
    } else {
        for (int row = rect.bottom; row - lines >= rect.top; --row) CopyRow(rect, row - lines, row);
        for (int row = rect.top; row < rect.top + lines; ++row) BlankRow(rect, row, attribute);
    }
}

void Teletype(uint8_t character) {
    int row = video::CursorRow(), column = video::CursorColumn();
    switch (character) {
        case kBell: speaker::Beep(); return;
        case kBackspace: column = std::max(column - 1, 0); break;
        case kCarriageReturn: column = 0; break;
        case kLineFeed: ++row; break;
        default: {
            uint8_t attribute = uint8_t(video::Cell(row, column) >> 8);
            video::SetCell(row, column, uint16_t(attribute << 8 | character));
            if (++column >= video::Columns()) {
                column = 0;
                ++row;
            }
        }
    }
    if (row >= video::Rows()) {
        // The new bottom line takes the attribute of the cell the cursor was on.
        row = video::Rows() - 1;
        uint8_t attribute = uint8_t(video::Cell(row, column) >> 8);
        Scroll(Rect{0, 0, video::Rows() - 1, video::Columns() - 1}, 1, attribute, Direction::Up);
    }
    video::SetCursor(row, column);
}

void WriteCells(uint8_t character, uint8_t attribute, uint16_t count) {
    // The cells run on past the row's end, as on the real BIOS, but stop at the
    // end of the screen.
    int cell = video::CursorRow() * video::Columns() + video::CursorColumn();
    int end = std::min(cell + int(count), video::Rows() * video::Columns());
    for (; cell < end; ++cell)
        video::SetCell(cell / video::Columns(), cell % video::Columns(), uint16_t(attribute << 8 | character));
}

void VideoServices(Registers& registers) {
    switch (registers.ah()) {
        case kSetMode:
            video::SetMode(registers.al() & ~kKeepMemoryBit,
                           registers.al() & kKeepMemoryBit ? video::ClearMemory::No : video::ClearMemory::Yes);
            return;
        case kSetCursorShape: video::SetCursorShape(registers.ch(), registers.cl()); return;
        case kSetCursorPosition:
            if (registers.bh() != 0) return;  // one display page
            video::SetCursor(registers.dh(), registers.dl());
            return;
        case kGetCursor:
            registers.SetDh(uint8_t(video::CursorRow()));
            registers.SetDl(uint8_t(video::CursorColumn()));
            registers.SetCh(video::CursorStartLine());
            registers.SetCl(video::CursorEndLine());
            return;
        case kScrollUp:
        case kScrollDown:
            Scroll(Rect{registers.ch(), registers.cl(), registers.dh(), registers.dl()}, registers.al(),
                   registers.bh(), registers.ah() == kScrollUp ? Direction::Up : Direction::Down);
            return;
        case kReadCell: {
            int row = std::min(video::CursorRow(), video::Rows() - 1);
            int column = std::min(video::CursorColumn(), video::Columns() - 1);
            registers.ax = video::Cell(row, column);
            return;
        }
        case kWriteCells: WriteCells(registers.al(), registers.bl(), registers.cx); return;
        case kTeletype: Teletype(registers.al()); return;
        case kGetMode:
            registers.SetAl(video::Mode());
            registers.SetAh(uint8_t(video::Columns()));
            registers.SetBh(0);
            return;
        case kCharacterGenerator:
            if (registers.al() == kLoad8x8Font) video::LoadFont8x8();
            return;
        case kAlternateSelect:
            // CGA and MDA have no such function: the registers come back as they
            // went in, which is how programs tell them from an EGA or VGA.
            if (registers.bl() != kGetEgaInformation || !video::IsEgaOrBetter()) return;
            registers.SetBh(video::IsMonochrome() ? 1 : 0);
            registers.SetBl(kMemory256K);
            registers.SetCh(0);
            registers.SetCl(video::IsMonochrome() ? kMonochromeSwitches : kColourSwitches);
            return;
        default: return;
    }
}

}  // namespace

void InstallVideoBios(video::VideoAdapter adapter) {
    video::ResetVideo(adapter);
    SetIntVec(kVideoVector, AddNativeHandler(VideoServices));
}

}  // namespace pc::bios
