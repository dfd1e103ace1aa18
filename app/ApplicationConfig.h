#pragma once
#include <array>
#include <cstdint>

#include "support/text/ShortString.h"

// The application's settings in ".\VARNOLL.CFG": plain DOS text read by line
// number, not by keyword. Line 6 names the application log, line 9 the group.
namespace app {

inline constexpr size_t kConfigLineCount = 11;
inline constexpr size_t kLogFileLine = 6;
inline constexpr size_t kGroupNameLine = 9;
inline constexpr uint8_t kConfigMissingLevel = 104;

struct ApplicationConfig {
    std::array<support::Text, kConfigLineCount> ConfigLines;  // entry k - 1 holds line k
    support::Text LogFileName;
    support::Text GroupName;
};

ApplicationConfig& Config();
void ResetApplicationConfig();

// Reads the file; a missing one ends the program with level 104 after
// "\VARNOLL.CFG not found" on standard output. Lines past the eleventh are read
// and dropped.
void ReadApplicationConfig();

}  // namespace app
