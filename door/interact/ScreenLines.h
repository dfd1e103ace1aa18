#pragma once

// The sysop's screen between 25 lines and the 8x8 font's 43 (EGA) or 50 (VGA).
namespace door {

// 25 lines when the screen has more or the adapter has no 8x8 font mode; the
// text attribute and the window under the status rows survive the change.
void ToggleScreenLines();
bool ManyScreenLines();  // the 43/50-line mode is on
void ResetScreenLines();

}  // namespace door
