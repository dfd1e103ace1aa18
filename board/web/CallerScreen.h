#pragma once
#include <string>

#include "host/terminal/ScreenPicture.h"

// The PC's screen as a returning web caller's terminal must draw it: the
// door's picture less the sysop's status bar, as VT text in UTF-8.
namespace board::web {

// The caller's terminal: the page's 80x25.
inline constexpr int kCallerRows = 25;

// The rows at the top of the picture that are the sysop's status bar, which the
// caller's screen never had: two while the bar is up (both rows drawn across in
// its grey background), none once the sysop has put it away.
int SysopRows(const host::ScreenPicture& picture);

// The whole screen: cleared, then the caller's rows (the picture's below the
// status bar, at most kCallerRows of them, those around the cursor when the PC
// has more) cell by cell with their colours as SGR and their CP437 glyphs in
// UTF-8 (up to the last cell the clear did not leave as it is), then the cursor placed and shown as the PC shows it, in the colours
// of the cell under it, which the door's next text most likely takes.
std::string CallerScreenText(const host::ScreenPicture& picture);

}  // namespace board::web
