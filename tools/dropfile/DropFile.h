#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "door/core/HostRecords.h"

// Drop files other boards leave for a door (DOOR32.SYS, DOOR.SYS in its 31-
// and 52-line forms, DORINFOn.DEF), read into the node files' records.
namespace tools {

enum class DropFileKind { Door32Sys, DoorSys, DorInfo };

// DORINFOn.DEF's graphics line: 0 is no ANSI and 2 is ANSI on every board,
// but 1 is ANSI on some and not on others.
enum class DorInfoAnsiAt { One, Two };

// The name the door greets the caller by, where the file has both.
enum class NameChoice { RealName, Alias };

// Nodes in three digits, as a board may run them; the door information
// record's byte holds them only up to 255 (door::doorinfo::RecordedNode).
inline constexpr int kHighestNode = 999;

// What the sysop says about the board that wrote the file.
struct ImportChoices {
    DorInfoAnsiAt ansiAt = DorInfoAnsiAt::One;
    NameChoice name = NameChoice::RealName;
    std::optional<int> node;  // the node the door runs on; else the file's own node line, where it has one
};

struct ImportedCall {
    DropFileKind kind = DropFileKind::Door32Sys;
    door::DoorInfo info;                       // every field the drop file has a line for
    int node = 0;                              // the node the door runs on, 0 to kHighestNode
    std::optional<std::string> boardName;      // for the board file, where the drop file names them
    std::optional<std::string> sysopName;
    std::optional<std::string> line;           // a DOOR32.SYS socket call: the PC_COM1 value for its descriptor
    std::optional<int> handle;                 // that socket's descriptor
};

struct ImportResult {
    std::optional<ImportedCall> call;
    std::string error;  // one line naming the file and the line at fault
};

// The kind by the file's name (any case), else by its content.
std::optional<DropFileKind> DropFileKindOf(std::string_view name, std::string_view contents);
ImportResult ReadDropFile(DropFileKind kind, std::string_view contents, const ImportChoices& choices);
const char* DropFileName(DropFileKind kind);

}  // namespace tools
