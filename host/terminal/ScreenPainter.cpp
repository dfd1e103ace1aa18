/*
 * Paints a picture by comparing it with the cells last drawn. Paint first deals with a terminal
 * that is too narrow, then with a change of shape, then moves the window to the cursor, and only
 * after that compares cells, since each earlier step may call Forget and so ask for a full redraw.
 * The cursor goes last, because drawing cells moves it. SetUpColours picks the palette that the
 * cell styles depend on, so it has to run after curses has started and before the first Paint.
 */
#include "host/terminal/ScreenPainter.h"

#include <ncurses.h>
#include <sys/ioctl.h>

#include <algorithm>

#include "host/terminal/Cp437.h"

namespace host {
namespace {

// PC colour number to the terminal's (ANSI) colour number.
constexpr short kAnsiColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kBrightBit = 0x08;

enum class Palette { None, Eight, Sixteen };
// One value for the whole process, not per painter: ColourStyle and PairFor read what the last
// SetUpColours chose.
Palette palette = Palette::None;

// Colour pairs are numbered so that pair 0, the terminal's default, is light
// grey on black: foreground index XOR 7 puts that combination at 0.
short PairFor(int foreground, int background) {
    int colours = palette == Palette::Sixteen ? 16 : 8;
    // With sixteen colours, 12 on 1 is 1 * 16 + (12 ^ 7) = 27. With eight, the foreground has to
    // be below 8, or pairs would run into the next background's.
    return short(background * colours + (foreground ^ 7));
}

struct Style {
    attr_t attributes = A_NORMAL;
    short pair = 0;
    bool invisible = false;
};

// The monochrome adapter's attributes: normal, bright, underline, reverse, none.
Style MonochromeStyle(uint8_t attribute) {
    Style style;
    if (attribute & kBrightBit) style.attributes |= A_BOLD;
    if (attribute & kBlinkBit) style.attributes |= A_BLINK;
    uint8_t colours = attribute & 0x77;
    // Only the colour bits are compared, so 08h and 80h are invisible too.
    if (colours == 0x00) style.invisible = true;
    else if (colours == 0x70) style.attributes |= A_REVERSE;
    else if (colours == 0x01) style.attributes |= A_UNDERLINE;
    return style;
}

Style ColourStyle(uint8_t attribute) {
    Style style;
    // 1Eh is foreground 14 on background 1; the top bit is blink, so backgrounds stop at 7.
    int foreground = attribute & 0x0F, background = attribute >> 4 & 0x07;
    if (attribute & kBlinkBit) style.attributes |= A_BLINK;
    switch (palette) {
        case Palette::Sixteen: style.pair = PairFor(foreground, background); break;
        case Palette::Eight:
            // This palette has no bright half, so bold stands in for it: 14 becomes colour 6 in
            // bold.
            style.pair = PairFor(foreground & 7, background);
            if (foreground & kBrightBit) style.attributes |= A_BOLD;
            break;
        case Palette::None:
            if (foreground & kBrightBit) style.attributes |= A_BOLD;
            if (background != 0) style.attributes |= A_REVERSE;
            break;
    }
    return style;
}

void DrawCell(int row, int column, uint16_t cell, Monochrome monochrome) {
    uint8_t attribute = uint8_t(cell >> 8);
    Style style = monochrome == Monochrome::Yes ? MonochromeStyle(attribute) : ColourStyle(attribute);
    uint8_t character = style.invisible ? ' ' : uint8_t(cell);
    // NUL and FFh show blank, as on the PC; a plain space is safer than U+00A0.
    if (character == 0xFF) character = ' ';
    wchar_t glyph[2] = {wchar_t(Cp437ToUnicode(character)), 0};
    cchar_t drawn;
    setcchar(&drawn, glyph, style.attributes, style.pair, nullptr);
    mvadd_wch(row, column, &drawn);
}

bool BlankCell(uint16_t cell) {
    uint8_t character = uint8_t(cell), attribute = uint8_t(cell >> 8);
    bool blankGlyph = character == ' ' || character == 0 || character == 0xFF;
    // A space on a coloured background can be seen, so it does not count as blank.
    return blankGlyph && (attribute >> 4 & 0x07) == 0;
}

// The rows up to the last one with anything to see.
int DrawnRows(const ScreenPicture& picture) {
    for (int row = picture.rows; row > 0; --row)
        for (int column = 0; column < picture.columns; ++column)
            if (!BlankCell(picture.Cell(row - 1, column))) return row;
    return 0;
}

}  // namespace

void ScreenPainter::SetUpColours() {
    palette = Palette::None;
    if (!has_colors() || start_color() != OK) return;
    // The pairs needed are foregrounds times eight backgrounds: 128 or 64. Below that the palette
    // stays None and attributes alone tell cells apart.
    if (COLORS >= 16 && COLOR_PAIRS >= 128)
        palette = Palette::Sixteen;
    else if (COLOR_PAIRS >= 64)
        palette = Palette::Eight;
    else
        return;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    int colours = palette == Palette::Sixteen ? 16 : 8;
    for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < colours; ++foreground) {
            short pair = PairFor(foreground, background);
            // Pair 0 is the terminal's default, set by assume_default_colors above; init_pair is
            // for the others.
            if (pair == 0) continue;
            // Bright colours sit eight above the plain ones: PC 9 is blue, 4 in the terminal's
            // order, plus 8, so 12.
            short terminalForeground = short(kAnsiColour[foreground & 7] + (foreground & kBrightBit));
            init_pair(pair, terminalForeground, kAnsiColour[background]);
        }
    }
}

void ScreenPainter::Forget() {
    shown_.clear();
    tooSmall_ = false;
    // -1 matches no real position or visibility, so the next DrawCursor sets everything again.
    cursorVisibility_ = -1;
    cursorRow_ = cursorColumn_ = -1;
}

void ScreenPainter::TakeNewSize(int descriptor) {
    winsize size{};
    if (ioctl(descriptor, TIOCGWINSZ, &size) == 0 && size.ws_row && size.ws_col) resizeterm(size.ws_row, size.ws_col);
    erase();
    Forget();
}

bool ScreenPainter::ShowNoticeIfTooNarrow(const ScreenPicture& picture) {
    if (COLS >= picture.columns) {
        if (tooSmall_) {
            erase();
            Forget();
        }
        tooSmall_ = false;
        return false;
    }
    // The notice is drawn once; TakeNewSize calls Forget, which clears the flag, so a new width is
    // shown.
    if (tooSmall_) return true;
    tooSmall_ = true;
    erase();
    std::string notice = "The PC screen needs " + std::to_string(picture.columns) + " columns; this terminal has " +
                         std::to_string(COLS) + ".";
    curs_set(0);
    mvaddnstr(0, 0, notice.c_str(), COLS);
    refresh();
    return true;
}

// A terminal shorter than the picture keeps the PC's cursor in sight; the
// window moves only when the cursor leaves it.
void ScreenPainter::FollowCursor(const ScreenPicture& picture) {
    int top = top_;
    int shownRows = std::min(LINES, picture.rows);
    if (picture.cursor != CursorShape::Hidden) {
        if (picture.cursorRow < top) top = picture.cursorRow;
        // With 25 picture rows on 20 lines and the cursor on row 24, top becomes 24 - 20 + 1 = 5.
        if (picture.cursorRow >= top + shownRows) top = picture.cursorRow - shownRows + 1;
    }
    top = std::clamp(top, 0, picture.rows - shownRows);
    if (top == top_) return;
    top_ = top;
    // shown_ is indexed by picture row, so after a move it no longer tells what each terminal line
    // holds.
    Forget();
}

bool ScreenPainter::DrawCursor(const ScreenPicture& picture) {
    int row = picture.cursorRow - top_;
    bool inside = row >= 0 && row < LINES;
    // The value goes straight to curs_set, so CursorShape has to follow its 0, 1, 2.
    int visibility = inside ? int(picture.cursor) : 0;
    bool changed = visibility != cursorVisibility_ || row != cursorRow_ || picture.cursorColumn != cursorColumn_;
    if (!changed) return false;
    if (visibility != cursorVisibility_) curs_set(visibility);
    cursorVisibility_ = visibility;
    cursorRow_ = row;
    cursorColumn_ = picture.cursorColumn;
    if (visibility != 0) move(cursorRow_, cursorColumn_);
    return true;
}

void ScreenPainter::Paint(const ScreenPicture& picture) {
    if (ShowNoticeIfTooNarrow(picture)) return;
    // The cells as drawn fit one shape of picture; a viewer's socket may change any part of it.
    if (picture.mode != shownMode_ || picture.rows != shownRows_ || picture.columns != shownColumns_) {
        erase();
        Forget();
        shownMode_ = picture.mode;
        shownRows_ = picture.rows;
        shownColumns_ = picture.columns;
    }
    FollowCursor(picture);
    bool everything = shown_.empty();
    // The zeros are only a filling; the everything flag makes the loop draw cells that are 0 as
    // well.
    if (everything) shown_.assign(picture.cells.size(), 0);
    bool changed = everything;
    int lastRow = std::min(picture.rows, top_ + LINES);
    for (int row = top_; row < lastRow; ++row) {
        for (int column = 0; column < picture.columns; ++column) {
            uint16_t cell = picture.Cell(row, column);
            uint16_t& shown = shown_[size_t(row * picture.columns + column)];
            if (!everything && cell == shown) continue;
            DrawCell(row - top_, column, cell, picture.monochrome);
            shown = cell;
            changed = true;
        }
    }
    bool cursorMoved = DrawCursor(picture);
    // Drawing cells left curses' cursor after the last of them; put it back before refresh shows
    // it there.
    if (changed && !cursorMoved && cursorVisibility_ > 0) move(cursorRow_, cursorColumn_);
    if (changed || cursorMoved) refresh();
}

std::string PictureText(const ScreenPicture& picture) {
    std::string text;
    for (int row = 0; row < DrawnRows(picture); ++row) {
        // No attribute equals -1, so each row starts with its own colours, after the reset that
        // ended the row before.
        int lastAttribute = -1;
        for (int column = 0; column < picture.columns; ++column) {
            uint16_t cell = picture.Cell(row, column);
            uint8_t attribute = uint8_t(cell >> 8);
            if (attribute != lastAttribute) {
                int foreground = attribute & 0x0F, background = attribute >> 4 & 0x07;
                // The leading 0 clears bold and blink left by the previous cell: 1Eh gives
                // 0;33;44;1.
                text += "\x1b[0;" + std::to_string(30 + kAnsiColour[foreground & 7]) + ";" +
                        std::to_string(40 + kAnsiColour[background]);
                if (foreground & kBrightBit) text += ";1";
                if (attribute & kBlinkBit) text += ";5";
                text += "m";
                lastAttribute = attribute;
            }
            uint8_t character = uint8_t(cell);
            text += Cp437ToUtf8(character == 0xFF ? ' ' : character);
        }
        text += "\x1b[0m\r\n";
    }
    return text;
}

}  // namespace host
