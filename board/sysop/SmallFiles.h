#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// The sysop's small files replaced whole or not at all (the new bytes go to a
// file of their own beside the old one, owner-only, are flushed to the disk,
// and only then take its name, so a crash or a full disk leaves the old file
// as it was). They are read with board/TextFile.h.
namespace board::sysop {

// Empty when written; otherwise one line saying why, the old file untouched.
std::string WriteAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace board::sysop
