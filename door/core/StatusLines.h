#pragma once
#include <cstdint>
#include <string_view>

// The sysop's two status rows at the top of the local screen. They are drawn
// on the local console alone, never sent to the caller, and never move the
// caller's picture: the door's window starts below them while they are shown.
namespace door {

struct StatusColours {
    uint8_t text = 0;
    uint8_t highlight = 4;
    uint8_t back = 15;
};

StatusColours& StatusLineColours();
bool StatusShown();
void ResetStatusLines();

void SaveLocalCursor();
void RestoreLocalCursor();
void WriteStatusText(uint8_t foreground, uint8_t background, uint8_t column, uint8_t row, std::string_view text);
void ShowStatusLines(std::string_view line1, std::string_view line2);
void HideStatusLines();

}  // namespace door
