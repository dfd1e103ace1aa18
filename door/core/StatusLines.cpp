#include "door/core/StatusLines.h"

#include "door/core/DoorOptions.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"

namespace door {
namespace {

constexpr int kStatusRows = 2;
constexpr int kScreenColumns = 80;
constexpr uint8_t kHighlightMarker = '^';
constexpr uint8_t kReverseBackground = 7;
constexpr uint8_t kBlinking = 128;

struct StatusState {
    StatusColours colours;
    bool shown = false;
    bool highlight = false;  // the "^" toggle, kept from one line to the next
    int savedColumn = 1;
    int savedRow = 1;
    uint8_t savedAttribute = 0x07;
} status;

// What a colour pair becomes on a monochrome screen: reverse video or
// plain, with blink kept.
void MapToMonochrome(uint8_t& foreground, uint8_t& background) {
    if (background == kReverseBackground) {
        foreground = foreground > kBlinking ? kBlinking : 0;
        return;
    }
    background = 0;
    if (foreground <= 6) foreground = 7;
    else if (foreground >= 8 && foreground <= 14) foreground = 15;
    else if (foreground >= 128 && foreground <= 134) foreground = 135;
    else if (foreground >= 136 && foreground <= 142) foreground = 143;
}

void SetColours(uint8_t foreground, uint8_t background) {
    support::console::SetForeground(foreground);
    support::console::SetBackground(background);
}

void WriteStatusRow(int row, std::string_view line) {
    support::ansi::SetHardwareCursor(1, row);
    int columns = 0;
    for (char character : line) {
        if (uint8_t(character) != kHighlightMarker) {
            support::console::Write(std::string_view(&character, 1));
            ++columns;
            continue;
        }
        status.highlight = !status.highlight;
        support::console::SetForeground(status.highlight ? status.colours.highlight : status.colours.text);
    }
    // A full row leaves the console's cursor on the row below, which is not ours to clear.
    if (columns < kScreenColumns) support::console::ClearToEndOfLine();
}

}  // namespace

StatusColours& StatusLineColours() { return status.colours; }
bool StatusShown() { return status.shown; }
void ResetStatusLines() { status = StatusState{}; }

void SaveLocalCursor() {
    status.savedColumn = support::console::WhereColumn();
    status.savedRow = support::console::WhereRow();
    status.savedAttribute = support::console::TextAttribute();
}

void RestoreLocalCursor() {
    support::console::GoTo(status.savedColumn, status.savedRow);
    support::console::SetTextAttribute(status.savedAttribute);
}

void WriteStatusText(uint8_t foreground, uint8_t background, uint8_t column, uint8_t row, std::string_view text) {
    if (row < 1 || row > kStatusRows || column < 1 || column > kScreenColumns) return;
    if (Options().Monochrome) MapToMonochrome(foreground, background);
    SaveLocalCursor();
    support::ansi::HideCursor();
    SetColours(foreground, background);
    support::ansi::SetHardwareCursor(column, row);
    support::console::Write(text);
    RestoreLocalCursor();
    support::ansi::ShowCursor();
}

void ShowStatusLines(std::string_view line1, std::string_view line2) {
    SaveLocalCursor();
    support::ansi::HideCursor();
    SetColours(status.colours.text, status.colours.back);
    WriteStatusRow(1, line1);
    WriteStatusRow(2, line2);
    if (!status.shown) {
        support::console::SetWindow(1, 1 + kStatusRows, kScreenColumns, support::console::WindowBottom());
        status.savedRow -= kStatusRows;
    }
    status.shown = true;
    RestoreLocalCursor();
    support::ansi::ShowCursor();
}

void HideStatusLines() {
    if (!status.shown) return;
    SaveLocalCursor();
    support::ansi::HideCursor();
    support::console::SetWindow(1, 1, kScreenColumns, support::console::WindowBottom());
    for (int row = 1; row <= kStatusRows; ++row) {
        support::ansi::SetHardwareCursor(1, row);
        support::console::ClearToEndOfLine();
    }
    status.savedRow += kStatusRows;
    status.shown = false;
    RestoreLocalCursor();
    support::ansi::ShowCursor();
}

}  // namespace door
