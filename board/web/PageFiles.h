#pragma once
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>

// The fixed list of files a page of the board (the callers' or the sysop's)
// is made of, read into memory once when its server starts. A request can
// name only these: no path from a browser ever reaches the file system.
namespace board::web {

struct PageFile {
    std::string contentType;
    std::string bytes;
};

struct PageEntry {
    const char* path;  // as the page refers to it
    const char* file;  // under the page's directory, or absolute
    const char* contentType;
};

// The callers' page: its own files, its npm packages, the font from Debian's
// fonts-dejavu-core.
extern const std::span<const PageEntry> kCallersPage;

class PageFiles {
public:
    // Failure() names the first file that cannot be read; `hint` follows it.
    PageFiles(std::span<const PageEntry> entries, const std::filesystem::path& pageDirectory,
              std::string_view hint = "");

    const std::string& Failure() const { return failure_; }
    // The file served at `path` (the request target without its query), or null.
    const PageFile* Find(std::string_view path) const;

private:
    std::map<std::string, PageFile, std::less<>> files_;
    std::string failure_;
};

// Where the callers' page is when the board runs from its build.
std::filesystem::path DefaultPageDirectory();

}  // namespace board::web
