#pragma once
#include <string>

// The command-line parameters from the PSP's command tail, split at blanks.
namespace support::runtime {

int ParamCount();
// 1 .. ParamCount(); 0 is the program's path; any other gives an empty string.
std::string ParamStr(int index);

}  // namespace support::runtime
