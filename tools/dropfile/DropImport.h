#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "tools/dropfile/DropFile.h"

// Another board's drop file made into the node files the door reads: a fresh
// PCEDOOR.DAn from the file's fields, and EXPRESS.CFn with the names it
// carries (kept where it is there already, so the board's own settings stay).
namespace tools {

// The file read, known by its name or content. When the sysop names no node,
// DORINFOn.DEF's n is the node.
ImportResult ReadDropFileAt(const std::filesystem::path& file, ImportChoices choices);

// PCEDOOR.DAn and EXPRESS.CFn in the home, n the door's -N digit: "" or what
// went wrong.
std::string WriteImportedCall(const ImportedCall& call, const std::filesystem::path& home, int digit);

}  // namespace tools
