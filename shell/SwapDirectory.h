#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the swap file goes and what it is called.
namespace shell {

inline constexpr const char* kFirstSwapName = "BRAVIO.SWP";

// TMP, TEMP, ".\", "\": the first that names a directory that is not
// read-only, as a full path ending in "\".
std::optional<std::string> FindSwapDirectory();

// DOS 2 has no create-unique: the name after `name` in the order
// BRAVIO.SWP, .SWQ ... .SWZ, .SXZ ... .SZZ, .TZZ ...; `position` is the
// character the last step changed and keeps its place from one step to the next.
void NextSwapName(std::string& name, size_t& position);

// The names swap files have: what DOS's create-unique gives here ("5A" and six
// hex digits, no extension) and the DOS 2 names (BRAVIO. and three letters).
bool IsSwapFileName(std::string_view name);

// The swap files in the swap directory that no running door holds, left by a
// door killed during its DOS shell: each removed, and its full name returned.
// A door in its shell holds its file open, so DOS refuses to remove that one.
std::vector<std::string> RemoveLeftSwapFiles();

}  // namespace shell
