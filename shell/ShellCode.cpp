/*
 * Turns offsets inside the shell's code into far pointers, based on the loaded image.
 */
#include "shell/ShellCode.h"

#include "pc/dos/Loader.h"

namespace shell {

uint16_t ShellCodeSegment() { return uint16_t(pc::dos::LoadedImage().code + kShellCodeParagraph); }

pc::FarPtr ShellEntry(uint16_t offset) { return {ShellCodeSegment(), offset}; }

}  // namespace shell
