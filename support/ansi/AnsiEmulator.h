#pragma once
#include <string_view>

// The local ANSI emulator: the door's own output runs through it onto the PC
// screen, so the sysop sees what an ANSI terminal shows the caller, with no ANSI
// driver loaded in DOS. One emulator, for the local console: a parser
// (AnsiParser.h) handing each sequence to a drawer on the console (AnsiDrawer.h).
namespace support::ansi {

// Feeds the text in order; a sequence cut between two calls is completed by the next.
void AnsiEmulatorWrite(std::string_view text);
// Drops a sequence in progress: plain text again, nothing pending.
void AnsiEmulatorReset();
// Power-on: as AnsiEmulatorReset, and reverse, bright and blink off, the saved
// cursor at column 1, row 1.
void AnsiEmulatorPowerOn();

}  // namespace support::ansi
