#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Drives and names: each drive letter stands for a host directory; DOS names are
// 8.3, matched against host names without regard to case, with "\" and "/" both
// separating. A host name that is not a valid 8.3 name cannot be seen from DOS.
// The current directory is the host working directory, seen under its drive.
namespace pc::dos {

// StandardError: the host's standard error, behind handle 2 of a PC without a console.
enum class DeviceKind { None, Con, Nul, StandardError };

struct ResolvedName {
    uint16_t error = 0;                 // a DOS error code, 0 when resolved
    DeviceKind device = DeviceKind::None;
    std::string hostPath;               // the host file or directory
    uint8_t drive = 0;                  // 0 = A:
    bool exists = false;                // the last component names an existing host entry
};

enum class NameUse { Existing, ForCreate };

// Each drive letter at its host directory; the current drive and directory the
// host working directory's.
void InstallDrives(const std::map<char, std::string>& drives);

// Resolves a DOS path. Existing: the last component must exist (error 2, or 3 for
// a missing directory on the way). ForCreate: the directory must exist; the last
// component keeps its host spelling when it exists, or becomes upper case.
ResolvedName ResolveName(const std::string& dosPath, NameUse use);
// The directory part for a find pattern and the 11-character pattern itself.
struct SearchSpec {
    uint16_t error = 0;
    std::string hostDirectory;
    std::string pattern;  // "NAME    EXT" with '?' wildcards
};
SearchSpec ResolveSearch(const std::string& dosPattern);

bool IsValidShortName(const std::string& name);
// "name.ext" as the 11 blank-padded upper-case characters of a directory entry.
std::string PaddedShortName(const std::string& name);
bool MatchesPattern(const std::string& padded, const std::string& pattern);

// The stand-in PC's own drive, where the command interpreter stand-in lives.
inline constexpr char kSystemDrive = 'Z';
inline constexpr const char* kSystemComSpec = "Z:\\COMMAND.COM";
// The system drive is there and holds COMMAND.COM.
bool SystemDriveMapped();

uint8_t CurrentDrive();  // 0 = A:
bool DriveMapped(uint8_t drive);
// The host directory behind a mapped drive is still there (a drive whose
// directory went away is "not ready").
bool DriveReady(uint8_t drive);
bool SelectDrive(uint8_t drive);
// The current directory of a drive without drive letter or leading "\".
std::string CurrentDirectoryText(uint8_t drive);
uint16_t ChangeDirectory(const std::string& dosPath);
// A host path as DOS sees it ("C:\DOOR\VARNOLL.EXE"); outside every drive, C: and
// the upper-case base name.
std::string DosPathOfHost(const std::string& hostPath);

}  // namespace pc::dos
