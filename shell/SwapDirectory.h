#pragma once
#include <optional>
#include <string>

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

}  // namespace shell
