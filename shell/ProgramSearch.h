#pragma once
#include <string>

// Finding the program to run: the command interpreter, the executable
// extensions and the PATH.
namespace shell {

// Program kinds.
inline constexpr int kNotFound = 0;
inline constexpr int kLoadDirectly = 1;
inline constexpr int kBatchFile = 2;
inline constexpr int kInterpreterItself = 3;
inline constexpr int kNoInterpreterKnown = -7;
inline constexpr int kNoUsableName = -3;

inline constexpr size_t kComSpecArgsLimit = 128;
inline constexpr size_t kCandidateLimit = 81;

// Found once and kept: the interpreter and the options put before every
// command line given to it. An empty path: not looked up yet, or none found.
const std::string& ComSpecPath();
const std::string& ComSpecArgs();
void LocateCommandInterpreter();

// On success the name is replaced by the full path of the file found.
int FindProgram(std::string& name);
// name.COM, name.EXE (kind 1), name.BAT (kind 2): the first that exists and is
// not a directory replaces the name; 0 when none does.
int TryExtensions(std::string& name);

void ResetProgramSearch();

}  // namespace shell
