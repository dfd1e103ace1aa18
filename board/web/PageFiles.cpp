#include "board/web/PageFiles.h"

#include <fstream>
#include <sstream>

namespace board::web {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kScript = "text/javascript; charset=utf-8";
constexpr const char* kStyle = "text/css; charset=utf-8";

constexpr PageEntry kCallersPageEntries[] = {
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

const std::span<const PageEntry> kCallersPage = kCallersPageEntries;

PageFiles::PageFiles(std::span<const PageEntry> entries, const std::filesystem::path& pageDirectory,
                     std::string_view hint) {
    for (const PageEntry& entry : entries) {
        std::filesystem::path file = pageDirectory / entry.file;  // an absolute `file` stays as it is
        PageFile& page = files_[entry.path];
        page.contentType = entry.contentType;
        if (!ReadWhole(file, page.bytes)) {
            failure_ = "the page's file " + file.string() + " cannot be read" + std::string(hint);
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
