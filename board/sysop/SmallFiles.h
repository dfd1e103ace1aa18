#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// The sysop's small files: read whole and bounded, and replaced whole or not
// at all (the new bytes go to a file of their own beside the old one,
// owner-only, are flushed to the disk, and only then take its name, so a
// crash or a full disk leaves the old file as it was).
namespace board::sysop {

// Empty when written; otherwise one line saying why, the old file untouched.
std::string WriteAtomically(const std::filesystem::path& path, std::string_view bytes);

// The whole of a regular file of at most `limit` bytes; `error` says why not
// (left empty when the file is not there: `missing` is then set).
struct SmallFile {
    std::string bytes;
    std::string error;
    bool missing = false;
    bool othersMayRead = false;  // group or others have any permission on it
};
SmallFile ReadSmallFile(const std::filesystem::path& path, size_t limit);

}  // namespace board::sysop
