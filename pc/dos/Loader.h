#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The program loader: builds the environment block from the host environment,
// the program's own memory block starting with its PSP (command tail from the
// arguments), and makes it the current process.
namespace pc::dos {

void LoadProgram(const std::string& programPath, const std::vector<std::string>& arguments);
uint16_t CurrentPsp();

}  // namespace pc::dos
