#pragma once
#include <string>
#include <string_view>
#include <vector>

// The program's DOS environment block, as the loader left it behind the PSP.
namespace support::runtime {

// The value of the variable name (DOS keeps names in upper case and compares
// them exactly); empty when it is not set.
std::string GetEnv(std::string_view name);
// Every NAME=value string of the block, in its order.
std::vector<std::string> EnvironmentStrings();

}  // namespace support::runtime
