#include "board/sysop/SysopPage.h"

#include "board/sysop/SmallFiles.h"

namespace board::sysop {
namespace {

constexpr const char* kScript = "text/javascript; charset=utf-8";

struct Entry {
    const char* path;
    const char* file;
    const char* contentType;
    bool optional = false;
    bool inWebPage = false;  // in the callers' page's folder
};

constexpr Entry kEntries[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/sysop.js", "sysop.js", kScript},
    {"/sysop.css", "sysop.css", "text/css; charset=utf-8"},
    {"/nodes.js", "nodes.js", kScript, true},
    {"/nodes.css", "nodes.css", "text/css; charset=utf-8", true},
    {"/favicon.svg", "favicon.svg", "image/svg+xml", false, true},
};

constexpr size_t kFileLimit = 1024 * 1024;

}  // namespace

SysopPage::SysopPage(const std::filesystem::path& pageDirectory, const std::filesystem::path& webPageDirectory) {
    for (const Entry& entry : kEntries) {
        std::filesystem::path file = (entry.inWebPage ? webPageDirectory : pageDirectory) / entry.file;
        web::PageFile& page = files_[entry.path];
        page.contentType = entry.contentType;
        SmallFile read = ReadSmallFile(file, kFileLimit);
        page.bytes = std::move(read.bytes);
        if (!read.error.empty() || (read.missing && !entry.optional)) {
            failure_ = "the sysop page's file " + file.string() + " cannot be read";
            return;
        }
    }
}

const web::PageFile* SysopPage::Find(std::string_view path) const {
    auto found = files_.find(path);
    return found == files_.end() ? nullptr : &found->second;
}

std::filesystem::path DefaultSysopPageDirectory() { return VARNOLL_SYSOP_PAGE_DIR; }

}  // namespace board::sysop
