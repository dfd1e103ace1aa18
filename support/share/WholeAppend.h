#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "support/runtime/DosCalls.h"

// A block appended to a shared file whole or not at all. The file is opened
// letting others read but not write (made without truncation when missing),
// the block goes out as one DOS write at the end of the file, and it is
// committed to the disk before success is reported. Whatever DOS took of a
// block it did not take whole (a full disk) is cut off again, so the file ends
// where it ended before; so is a block whose commit failed.
namespace support::share {

inline constexpr size_t kLargestWholeAppend = runtime::kDosTransferSize;

// Whether the block may go to the end of a file that exists, or only into a new one.
enum class ExistingFile { Append, Refuse };
// Whether a file that ends inside a line (a block cut short by a power loss, or
// written by something else) gets CR LF before the block, so that it starts a
// line of its own. A file ending in Ctrl-Z counts as ended.
enum class LineStart { AsItFalls, Fresh };

// 0 once the block is on the disk; else the DOS error of the open (5 or 32
// while another node holds the file), or the I/O result 101 when the block
// could not be written whole (also for a block over kLargestWholeAppend, which
// no single DOS write carries here). With ExistingFile::Refuse a file that
// exists is left alone and answered with 80 (file exists), and the file made
// is removed again when the block could not go into it.
uint16_t AppendWhole(const std::string& name, std::string_view block, ExistingFile existing = ExistingFile::Append,
                     LineStart start = LineStart::AsItFalls);

}  // namespace support::share
