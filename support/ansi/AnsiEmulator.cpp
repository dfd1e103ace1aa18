#include "support/ansi/AnsiEmulator.h"

#include "support/ansi/AnsiDrawer.h"
#include "support/ansi/AnsiParser.h"

namespace support::ansi {
namespace {

// The one emulator, at a fixed address: the parser and what it draws with.
struct LocalEmulator {
    AnsiParser parser;
    AnsiDrawer drawer;
} emulator;

}  // namespace

void AnsiEmulatorWrite(std::string_view text) { emulator.parser.Feed(text, emulator.drawer); }

void AnsiEmulatorReset() { emulator.parser.Reset(); }

void AnsiEmulatorPowerOn() { emulator = LocalEmulator{}; }

}  // namespace support::ansi
