#pragma once
#include <string>
#include <vector>

#include "pc/dos/HostProgram.h"

// The COMMAND.COM stand-in: a program of that name runs the host's shell
// (SHELL from the child's environment, else /bin/sh), interactive, or with
// "/C command" the one command. PROMPT becomes the shell's prompt.
namespace pc::dos {

inline constexpr const char* kInterpreterName = "COMMAND.COM";
// The environment variable the shell's prompt is read from: its value is
// shown as it is, with no shell expanding it again.
inline constexpr const char* kPromptVariable = "DOSPROMPT";

// The DOS PROMPT codes the stand-in knows ($_ line break, $p drive and path,
// $g >, $l <, $b |, $q =, $n drive, $e ESC, $$ $) turned into text; any other
// code is dropped, as COMMAND.COM drops it.
std::string ExpandPrompt(const std::string& prompt, const std::string& dosDirectory);

// The host program for a command tail (without its length byte and CR).
HostProgram InterpreterProgram(const std::string& tail, std::vector<std::string> environment,
                               const std::string& dosDirectory);

}  // namespace pc::dos
