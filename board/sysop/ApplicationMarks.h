#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tools/logview/LogSources.h"

// What the sysop made of each application: a mark (new, read, accepted,
// declined) and a note, in a file of its own beside the log (LOG.marks, JSON,
// mode 0600), never in the log. An application's key is its file's name, its
// first byte's offset and a hash of its text, so a mark stays with its
// application as the log grows, and one whose text changed is new again.
// Every change locks the file's companion LOG.marks.lock, reads the file
// afresh, and replaces it whole, so boards and sessions saving at once keep
// each other's marks.
namespace board::sysop {

struct MarkEntry {
    std::string mark = "new";  // one of kMarkNames
    std::string note;
    std::string changed;  // when, "2027-01-05 03:20:01" local time
};

inline constexpr const char* kMarkNames[] = {"new", "read", "accepted", "declined"};
inline constexpr size_t kLongestNote = 2000;  // bytes of UTF-8
bool IsMarkName(const std::string& name);

std::string ApplicationKey(const logview::Listed& application);
std::filesystem::path MarksPathFor(const std::filesystem::path& log);

using Marks = std::map<std::string, MarkEntry>;

struct MarksRead {
    Marks marks;
    std::string warning;  // the file is damaged: what was found, and what a save will do
};

class ApplicationMarks {
public:
    explicit ApplicationMarks(std::filesystem::path file) : file_(std::move(file)) {}
    MarksRead Load() const;
    // Sets one application's mark and note (the mark "new" without a note
    // removes its entry). A damaged file is first kept aside as
    // LOG.marks.damaged-TIME. Empty when saved, else why not.
    std::string Set(const std::string& key, const MarkEntry& entry);
    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace board::sysop
