#pragma once
#include <cstdint>
#include <string>

// DOS commands from the door: the command interpreter run with the door
// swapped out of memory, and the environment the programs it starts get.
namespace door {

// Runs a DOS command (the interpreter itself for an empty command) with the
// caller's port suspended around it; the run's result code, which means
// nothing for an empty command.
uint16_t RunCommand(const std::string& command);
// A NAME=value text for the programs RunCommand starts.
void AddToEnvironment(const std::string& text);

}  // namespace door
