#pragma once
#include <cstdint>

// The sysop's status bar: pages of facts about the caller, help for the hot
// keys and an about page, on the two local status rows. Nothing reaches the caller.
namespace door {

inline constexpr uint8_t kHideStatusBar = 10;

// 1-9 draw that page (reserving the rows when hidden) and its markers; 10 hides
// the bar; any other number does nothing.
void ShowStatusPage(uint8_t page);
// The page drawn last, 1-9; 0 before the first. Hiding the bar keeps it.
uint8_t StatusPage();
// The fields the sysop's keys change, redrawn in place while their page is shown.
void UpdateVipMarker();
void UpdateKillMarker();
void UpdateSecurityLevel();
void UpdateMinutesLeft();
void ResetStatusBar();

}  // namespace door
