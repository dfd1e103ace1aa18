#pragma once
#include <cstdint>
#include <string_view>

// The one write path to both screens: every text is checked for carrier,
// expanded (pipe codes, macros, @X codes), drawn on the local screen through
// the ANSI emulator and, unless local, sent to the caller character by character.
namespace door {

inline constexpr char kNoCarrierMessage[] = "No carrier..., Exiting with error level 99.";
inline constexpr uint8_t kNoCarrierLevel = 99;

void DoorWrite(std::string_view text);
void DoorWriteLine(std::string_view text);
// Caller text (answers, echo) goes out exactly as typed: carrier check, then
// both screens, but never a code or macro expansion.
void DoorWriteVerbatim(std::string_view text);
void DoorNewLine();
// ESC "[2J", then ESC "[H" for terminals that do not home the cursor on a clear.
inline constexpr char kClearScreen[] = "\x1b[2J\x1b[H";
void DoorClearScreen();
void DoorSaveCursor();
void DoorRestoreCursor();
void DoorGotoXY(uint8_t column, uint8_t row);
void DoorSetForeground(uint8_t colour);
void DoorSetBackground(uint8_t colour);
void DoorSetColours(uint8_t foreground, uint8_t background);
void DoorSendChar(uint8_t character);

// The carrier test at the start of every write; ends the door with level 99.
void CheckCarrier();
// The local-console-only report of a lost carrier, then the end with level 99.
[[noreturn]] void EndForLostCarrier();

void YieldTimeSlice();
// The time slice given up for no longer than this: the AT BIOS's event wait
// (int 15h 83h) runs meanwhile, so a multitasker that sleeps the door knows
// when it must look again.
void YieldTimeSliceFor(uint32_t microseconds);
void PurgeInput();
void PurgeOutput();
void PurgeBoth();

}  // namespace door
