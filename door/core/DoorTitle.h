#pragma once
#include "support/text/ShortString.h"

// The title the program hands to the kit: one space and the program's title
// line centred in 84 columns. The status bar's about page shows it.
namespace door {

inline constexpr size_t kDoorTitleLength = 85;
using DoorTitleText = support::ShortString<kDoorTitleLength>;

DoorTitleText& DoorTitle();
void ResetDoorTitle();

}  // namespace door
