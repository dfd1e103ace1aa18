#include "board/web/PageFiles.h"

#include <fstream>
#include <sstream>

namespace board::web {
namespace {

struct Entry {
    const char* path;     // as the page refers to it
    const char* file;     // under the page directory, or absolute
    const char* contentType;
};

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kScript = "text/javascript; charset=utf-8";
constexpr const char* kStyle = "text/css; charset=utf-8";

constexpr Entry kEntries[] = {
    {"/", "index.html", kHtml},
    {"/page.js", "page.js", kScript},
    {"/page.css", "page.css", kStyle},
    {"/favicon.svg", "favicon.svg", "image/svg+xml"},
    {"/xterm.mjs", "node_modules/@xterm/xterm/lib/xterm.mjs", kScript},
    {"/xterm.css", "node_modules/@xterm/xterm/css/xterm.css", kStyle},
    {"/addon-webgl.mjs", "node_modules/@xterm/addon-webgl/lib/addon-webgl.mjs", kScript},
    // Every CP437 glyph, box drawing, shades and the fill dot among them.
    {"/DejaVuSansMono.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "font/ttf"},
};

bool ReadWhole(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    bytes = std::move(text).str();
    return !file.bad();
}

}  // namespace

PageFiles::PageFiles(const std::filesystem::path& pageDirectory) {
    for (const Entry& entry : kEntries) {
        std::filesystem::path file = pageDirectory / entry.file;  // an absolute `file` stays as it is
        PageFile& page = files_[entry.path];
        page.contentType = entry.contentType;
        if (!ReadWhole(file, page.bytes)) {
            failure_ = "the web page's file " + file.string() + " cannot be read (run scripts/install-deps)";
            return;
        }
    }
}

const PageFile* PageFiles::Find(std::string_view path) const {
    auto found = files_.find(path);
    return found == files_.end() ? nullptr : &found->second;
}

std::filesystem::path DefaultPageDirectory() { return VARNOLL_WEB_PAGE_DIR; }

}  // namespace board::web
