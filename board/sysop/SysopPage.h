#pragma once
#include <filesystem>
#include <span>

#include "board/web/PageFiles.h"

// The sysop's page: its own files and the callers' page's icon, read into
// memory when the board starts (web::PageFiles), so no path from a request
// reaches the file system.
namespace board::sysop {

extern const std::span<const web::PageEntry> kSysopPage;

std::filesystem::path DefaultSysopPageDirectory();

}  // namespace board::sysop
