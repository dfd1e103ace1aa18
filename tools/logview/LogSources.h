#pragma once
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "app/LogCheck.h"

// The applications a sysop has: those in the log, then those in files of their
// own beside it (DDHHMMSS.APn, in name order), each file opened read-only and
// never changed.
namespace logview {

// What an own file's name tells: the day of the month, the time and the node.
struct OwnFileStamp {
    int day = 0;
    std::string time;  // HH:MM:SS
    int node = 0;
};
std::optional<OwnFileStamp> StampOf(const std::string& fileName);

struct Listed {
    std::filesystem::path file;
    std::optional<OwnFileStamp> own;  // none for the log's own applications
    app::LoggedApplication application;
};

struct Applications {
    std::vector<Listed> listed;
    std::vector<std::string> unreadable;  // one line for each file that could not be read
    bool logRead = false;
    std::list<std::string> texts;  // the files' bytes, which the applications' views point into
    bool AnyTorn() const;
};

// With OwnFiles::Without, the log's applications alone.
enum class OwnFiles { With, Without };
Applications ReadApplications(const std::filesystem::path& log, OwnFiles own);

}  // namespace logview
