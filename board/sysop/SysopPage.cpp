/*
 * Maps the request paths of the sysop's page to file names and content types, in a table
 * SysopServer hands to web::PageFiles with the page's directory.
 */
#include "board/sysop/SysopPage.h"

namespace board::sysop {
namespace {

constexpr const char* kScript = "text/javascript; charset=utf-8";
constexpr const char* kStyle = "text/css; charset=utf-8";

// The icon is named by its path in the callers' page's directory, the others by bare file name.
constexpr web::PageEntry kEntries[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/sysop.js", "sysop.js", kScript},
    {"/sysop.css", "sysop.css", kStyle},
    {"/nodes.js", "nodes.js", kScript},
    {"/nodes.css", "nodes.css", kStyle},
    {"/favicon.svg", VARNOLL_WEB_PAGE_DIR "/favicon.svg", "image/svg+xml"},
};

}  // namespace

const std::span<const web::PageEntry> kSysopPage = kEntries;

std::filesystem::path DefaultSysopPageDirectory() { return VARNOLL_SYSOP_PAGE_DIR; }

}  // namespace board::sysop
