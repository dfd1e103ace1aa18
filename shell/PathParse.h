#pragma once
#include <cstdint>
#include <string>

// A path taken apart into drive, directory, name and extension, with what DOS
// knows about it.
namespace shell {

// Result flags.
inline constexpr int kPathWildcard = 0x0001;
inline constexpr int kPathExtension = 0x0002;
inline constexpr int kPathName = 0x0004;
inline constexpr int kPathDirectory = 0x0008;
inline constexpr int kPathDrive = 0x0010;
inline constexpr int kPathExists = 0x0020;
// The high byte: DOS attributes of the entry found, without bit 7.
inline constexpr int kPathReadOnly = 0x0100;
inline constexpr int kPathHidden = 0x0200;
inline constexpr int kPathSystem = 0x0400;
inline constexpr int kPathIsDirectory = 0x1000;
inline constexpr int kPathArchive = 0x2000;

// Negative results.
inline constexpr int kPathNoCurrentDirectory = -1;
inline constexpr int kPathNoSuchDirectory = -2;
inline constexpr int kPathBadDots = -3;
inline constexpr int kPathBadDrive = -4;
inline constexpr int kPathDirectoryTooLong = -5;
inline constexpr int kPathCriticalError = -6;

inline constexpr size_t kDirectoryLimit = 66;

struct ParsedPath {
    std::string drive;      // "X:"
    std::string directory;  // from the root, starting and ending with "\"
    std::string name;       // at most 8 characters
    std::string extension;  // "." and at most 3 characters
    std::string full;       // the four together; empty on a negative result
};

enum class MustBeFile { No, Yes };

// DOS critical errors during the parse are caught and ignored, and make the
// result -6.
int ParsePath(const std::string& path, MustBeFile mustBeFile, ParsedPath& parsed);
// Puts the parse's critical-error handler at its entry in the shell's code.
void InstallPathParse();

}  // namespace shell
