// A small program of the stand-in PC that shows every code page 437 character
// and every text attribute on the local screen, then each key pressed with its
// scan code and shift state. Esc or q ends it.
#include <cstdio>
#include <string>

#include "host/Wiring.h"
#include "pc/Run.h"
#include "pc/bios/BiosDataArea.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"
#include "support/console/Console.h"

namespace {

namespace console = support::console;

// Digits for Hex and for the grid headings. The positions below are screen columns and rows
// counted from 1: the grids fill rows 3 to 18, characters in columns 4 to 34 and attributes in 44
// to 75, which leaves row 20 for the key heading and 21 to 25 for the keys.
constexpr char kHex[] = "0123456789ABCDEF";
constexpr int kGridTop = 3;
constexpr int kCharactersLeft = 4;
constexpr int kAttributesLeft = 44;
constexpr int kKeyWindowTop = 21;

// Two digits from the low eight bits, high digit first: 0x1F gives 1F. Higher bits are dropped.
std::string Hex(unsigned value) { return {kHex[value >> 4 & 0xF], kHex[value & 0xF]}; }

void DrawHeadings() {
    console::SetTextAttribute(0x1F);
    console::GoTo(1, 1);
    console::Write(" Varnoll stand-in PC: code page 437 and the 256 text attributes.  Esc or q ends.");
    console::ClearToEndOfLine();
    console::SetTextAttribute(0x0B);
    for (int digit = 0; digit < 16; ++digit) {
        console::GoTo(kCharactersLeft + digit * 2, kGridTop - 1);
        console::Write(std::string(1, kHex[digit]));
        // Three columns left of the grid is column 1, so kCharactersLeft cannot go below 4.
        console::GoTo(kCharactersLeft - 3, kGridTop + digit);
        console::Write(std::string(1, kHex[digit]) + "x");
    }
}

// Mode 7 is monochrome text, whose video memory is at B000; the colour text modes use B800.
uint16_t VideoSegment() { return pc::PeekByte(pc::bda::At(pc::bda::kVideoMode)) == 7 ? 0xB000 : 0xB800; }

void DrawGrids() {
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            uint8_t value = uint8_t(row * 16 + column);
            // Straight into video memory: Write would take BEL, BS, LF and CR as controls.
            int cell = (kGridTop + row - 1) * 80 + kCharactersLeft + column * 2 - 1;
            // The low byte is the character and the high byte its attribute, here 07, light grey
            // on black.
            pc::PokeWord(pc::FarPtr{VideoSegment(), uint16_t(cell * 2)}, uint16_t(0x0700 | value));
            console::SetTextAttribute(value);
            console::GoTo(kAttributesLeft + column * 2, kGridTop + row);
            console::Write(Hex(value));
        }
    }
}

// Each name starts with a space so the result can be appended directly. Bits 0 and 1 are the two
// Shift keys and give one name: 05 gives Shift Ctrl.
std::string ShiftNames(uint8_t flags) {
    std::string names;
    if (flags & 0x03) names += " Shift";
    if (flags & 0x04) names += " Ctrl";
    if (flags & 0x08) names += " Alt";
    return names;
}

void ShowKeys() {
    console::SetTextAttribute(0x0E);
    console::GoTo(1, kKeyWindowTop - 1);
    console::Write("Keys (ASCII, scan code, shift flags):");
    console::SetWindow(1, kKeyWindowTop, 80, 25);
    console::SetTextAttribute(0x07);
    console::ClearWindow();
    for (;;) {
        pc::Registers registers;
        // Function 0 of interrupt 16h waits for a key and returns its ASCII code in AL and its
        // scan code in AH. Keys without a character, such as F1, give ASCII 00.
        registers.SetAh(0x00);
        pc::Intr(0x16, registers);
        // Read after the wait, so these are the flags at that moment, not stored with the key.
        uint8_t flags = pc::PeekByte(pc::bda::At(pc::bda::kShiftFlags));
        std::string line = "ASCII " + Hex(registers.al()) + "h  scan " + Hex(registers.ah()) + "h  shift " +
                           Hex(flags) + "h" + ShiftNames(flags);
        console::Write(line + "\r\n");
        // Tested after the line is written, so the ending key is shown too. A capital Q does not
        // end the loop.
        if (registers.al() == 0x1B || registers.al() == 'q') break;
    }
    console::SetTextAttribute(0x0A);
    console::Write("Bye.");
}

// ShowKeys comes last because it sets the window and holds control until the ending key.
void Demo() {
    console::ResetConsole();
    console::SetTextAttribute(0x07);
    console::ClearWindow();
    DrawHeadings();
    DrawGrids();
    ShowKeys();
}

}  // namespace

int main(int argc, char** argv) {
    host::AttachToPc();
    return pc::Run(argc, argv, Demo);
}
