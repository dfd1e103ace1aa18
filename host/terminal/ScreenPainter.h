#pragma once
#include <string>
#include <vector>

#include "host/terminal/ScreenPicture.h"

// Draws pictures of the PC's screen on the ncursesw screen in use, CP437
// glyphs and PC colours, redrawing only the cells that changed. Both the
// sysop's local console and an attached viewer draw with it.
//
// A terminal with fewer rows than the picture shows as many rows as it has,
// a window that follows the PC's cursor (the top rows while the cursor is in
// them); one narrower than the picture shows a notice instead.
namespace host {

class ScreenPainter {
public:
    // After the screen is opened: the colour pairs the PC's attributes use.
    void SetUpColours();
    // The next picture is drawn whole (after the terminal was cleared or resized).
    void Forget();
    // The terminal's size changed: takes it from the descriptor's terminal.
    void TakeNewSize(int descriptor);
    void Paint(const ScreenPicture& picture);
    bool ShowsNotice() const { return tooSmall_; }

private:
    bool ShowNoticeIfTooNarrow(const ScreenPicture& picture);
    void FollowCursor(const ScreenPicture& picture);
    bool DrawCursor(const ScreenPicture& picture);

    std::vector<uint16_t> shown_;  // the cells as drawn; empty: draw everything
    uint8_t shownMode_ = 0xFF;
    int shownRows_ = 0, shownColumns_ = 0;
    int top_ = 0;  // the picture's row on the terminal's first row
    bool tooSmall_ = false;
    int cursorVisibility_ = -1;
    int cursorRow_ = -1, cursorColumn_ = -1;
};

// The rows of the picture up to its last drawn one as text with ANSI colours,
// to stay on a terminal after ncurses has left it.
std::string PictureText(const ScreenPicture& picture);

}  // namespace host
