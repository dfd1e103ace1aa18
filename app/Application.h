#pragma once
#include <array>

#include "support/text/ShortString.h"

// One caller's answers, taken as typed: nothing is checked, trimmed or required.
namespace app {

inline constexpr size_t kAcronymCount = 6;
inline constexpr std::array<std::string_view, kAcronymCount> kAcronymNames{"THG", "D0D", "DOM", "RLX", "RZR", "HBD"};

struct Application {
    support::Text Handle;
    support::Text RealName;
    support::Text Address;
    support::Text ZipCode;
    support::Text HomePhone;
    support::Text ApplyingFor;
    support::Text WhyMember;
    support::Text References;
    support::Text YearsModeming;
    support::Text Age;
    support::Text BoardsVisited;
    std::array<support::Text, kAcronymCount> Acronyms;  // in the order of kAcronymNames
};

}  // namespace app
