#pragma once
#include <cstdint>

#include "pc/machine/FarPtr.h"

// Where the DOS shell's code sits in the door's code area: its native entries
// (the critical-error handler of path parsing) are registered at addresses of
// this segment, and the swap engine checks that it lies past the resident part.
namespace shell {

inline constexpr uint16_t kShellCodeParagraph = 0x0800;  // from the start of the code area
inline constexpr uint16_t kCriticalErrorEntry = 0x0010;

uint16_t ShellCodeSegment();
pc::FarPtr ShellEntry(uint16_t offset);

}  // namespace shell
