#pragma once
#include <cstdint>
#include <string_view>

// The local text console: the sysop's screen and keyboard as the door uses them.
// Coordinates are 1-based, column first, relative to the current window.
namespace support::console {

// Back to power-on: whole-screen window in the current video mode, attribute 07h,
// direct video on, cursor where the BIOS has it. DOS's CON (the run-time's
// standard output and input) is pointed at this console.
void ResetConsole();
// A sysop at a terminal, who can be handed the screen for a DOS shell.
bool SysopTerminalPresent();

void SetWindow(int left, int top, int right, int bottom);  // screen coordinates
int WindowTop();     // screen row of the window's first row
int WindowBottom();  // screen row of the window's last row
void GoTo(int column, int row);  // outside the window: the cursor stays
int WhereColumn();
int WhereRow();

uint8_t TextAttribute();  // low four bits foreground, 4-6 background, 7 blink
void SetTextAttribute(uint8_t attribute);
void SetForeground(uint8_t colour);  // 0-15; 16 and above blink
void SetBackground(uint8_t colour);  // 0-7

// Each character at the cursor in the current attribute; CR, LF, BS and BEL as
// controls; wraps at the window's right edge and scrolls inside the window.
void Write(std::string_view text);
void ClearWindow();
void ClearToEndOfLine();

bool KeyPressed();
// Waits for a key; an extended key gives 0, then its scan code on the next read.
uint8_t ReadKey();

inline constexpr uint16_t kMode80x25Colour = 3;
inline constexpr uint16_t kModeMonochrome = 7;
inline constexpr uint16_t kFont8x8 = 256;  // added to mode 3: 43 or 50 rows
void SetTextMode(uint16_t mode);
uint16_t CurrentMode();  // the mode when the console was reset

void ToneOn(unsigned hertz);
void ToneOff();
void Delay(unsigned milliseconds);

// Off: writing goes through the BIOS video services instead of video memory.
void SetDirectVideo(bool on);

}  // namespace support::console
