#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

// The fixed list of files the board's web page is made of, read into memory
// once when the server starts. A request can name only these: no path from a
// caller ever reaches the file system.
namespace board::web {

struct PageFile {
    std::string contentType;
    std::string bytes;
};

class PageFiles {
public:
    // `pageDirectory` holds the page and its npm packages; the font comes from
    // Debian's fonts-dejavu-core. Failure() names the first file that is missing.
    explicit PageFiles(const std::filesystem::path& pageDirectory);

    const std::string& Failure() const { return failure_; }
    // The file served at `path` (the request target without its query), or null.
    const PageFile* Find(std::string_view path) const;

private:
    std::map<std::string, PageFile, std::less<>> files_;
    std::string failure_;
};

// Where the page is when the board runs from its build.
std::filesystem::path DefaultPageDirectory();

}  // namespace board::web
