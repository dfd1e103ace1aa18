#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "board/web/PageFiles.h"

// The sysop's page: a fixed list of files read into memory when the board
// starts, so no path from a request reaches the file system. The live node
// screens' script is part of the page when the build has it; without it the
// node table stands alone and /nodes.js is an empty script.
namespace board::sysop {

class SysopPage {
public:
    // `pageDirectory` holds index.html, sysop.js and sysop.css (and nodes.js,
    // where there); `webPageDirectory` the callers' page, whose icon it shares.
    SysopPage(const std::filesystem::path& pageDirectory, const std::filesystem::path& webPageDirectory);
    const std::string& Failure() const { return failure_; }
    const web::PageFile* Find(std::string_view path) const;

private:
    std::map<std::string, web::PageFile, std::less<>> files_;
    std::string failure_;
};

std::filesystem::path DefaultSysopPageDirectory();

}  // namespace board::sysop
