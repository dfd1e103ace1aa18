#pragma once
#include <string_view>

// Standard error (DOS handle 2) where it is not the screen: a PC without a
// console sends it to the host's, so a headless door's sysop still reads why
// it ended. On the screen itself nothing is written twice.
namespace support::runtime {

void WriteLineToStandardErrorApart(std::string_view line);

}  // namespace support::runtime
