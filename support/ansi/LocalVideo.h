#pragma once
#include <string>

// What the door does to the sysop's screen and keyboard besides writing text.
namespace support::ansi {

// Back to power-on: the remembered cursor shape is the underline again, and the
// local ANSI emulator starts over with its modes off.
void ResetLocalVideo();

// "B" block, "U" underline, "H" lower half, "N" hidden, in either case; any
// other letter does nothing.
void SetCursorShape(char letter);
void HideCursor();
// The last visible shape set.
void ShowCursor();
char RememberedCursorShape();

// Screen coordinates (1-based), not the console window's.
void SetHardwareCursor(int column, int row);
void LocalClearScreen();
void LocalBell();
bool ShiftHeld();

}  // namespace support::ansi
