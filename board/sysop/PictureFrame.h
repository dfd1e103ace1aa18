#pragma once
#include <string>

#include "host/terminal/ScreenPicture.h"

// The frame a node's picture goes to the sysop's page in: the monitor's own
// eight header bytes (mode, rows, columns, cursor row, cursor column, cursor
// shape, monochrome, each after the 'P' tag), then rows x columns attribute
// bytes, row by row, then the same cells' characters as UTF-8 text, one
// Unicode glyph of code page 437 per cell (every one of them a single UTF-16
// unit, so the page indexes the decoded text by cell). The page draws the
// glyphs the board chose, with no character table of its own.
namespace board::sysop {

std::string PictureFrame(const host::ScreenPicture& picture);

}  // namespace board::sysop
