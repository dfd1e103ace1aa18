#pragma once
#include <cstdint>

// Calendar arithmetic on days since 1 January 1900 (day 0), for 1900-2078.
namespace comm {

inline constexpr uint16_t kYearPivot = 1900;
inline constexpr uint16_t kInvalidDayNumber = 65535;

bool IsLeapYear(uint16_t year);
uint16_t DaysInMonth(uint16_t month, uint16_t year);  // 0 for a month outside 1-12
bool ValidDate(uint16_t day, uint16_t month, uint16_t year);
uint16_t DayNumber(uint16_t day, uint16_t month, uint16_t year);

}  // namespace comm
