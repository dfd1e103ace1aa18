#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The program's own copy of the environment, for the programs it starts. It
// does not exist until the first PutEnv, which copies the DOS environment the
// program was started with; until then GetEnv reads that block directly.
namespace shell {

inline constexpr size_t kEnvEntryLimit = 255;

// The value after the first "=" of the entry named (without regard to case);
// empty when there is none.
std::string GetEnv(const std::string& name);
// NAME=value sets or replaces a variable; NAME= deletes it; a text without "="
// does nothing. The name is stored in upper case.
void PutEnv(const std::string& text);
bool EnvTableExists();
// The entries as a DOS environment block (each non-empty entry, a zero byte
// after each, one more zero at the end); none while the table does not exist.
std::optional<std::vector<uint8_t>> EnvTableBlock();

void ResetEnvTable();

}  // namespace shell
