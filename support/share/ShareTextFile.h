#pragma once
#include <cstdint>
#include <string>

#include "support/runtime/TextFile.h"

// Text files opened with a DOS sharing mode: a text-file record whose open,
// fill, empty and close steps are this module's, so the run-time's ordinary
// text operations (Reset, Rewrite, Append, ReadLine, Write, WriteLine, Eof,
// Close, IoResult) open it with the sharing bits of FileOpenMode as it is at
// the moment of the open. Every write statement reaches DOS when it ends.
namespace support::share {

using ShareTextFile = runtime::TextFile;

enum class OthersMayRead : bool { No, Yes };
enum class OthersMayWrite : bool { No, Yes };

// FileOpenMode by the two flags: 0x42 deny none, 0x22 deny write, 0x32 deny
// read, 0x12 deny both (all with read/write access).
void SetShareMode(OthersMayRead read, OthersMayWrite write);
// SetShareMode, then prepares the record (closed, handle FFFFh, this module's
// open step, the name). Opens nothing.
void AssignShared(ShareTextFile& file, const std::string& name, OthersMayRead read, OthersMayWrite write);
// 1 closed, 2 open for input, 3 open for output, 4 open for input and output,
// 0 for a record that was never assigned.
uint8_t SharedFileState(const ShareTextFile& file);

// The four steps, as the record names them.
uint16_t ShareOpen(ShareTextFile& file);
uint16_t ShareFill(ShareTextFile& file);
uint16_t ShareEmpty(ShareTextFile& file);
uint16_t ShareClose(ShareTextFile& file);

}  // namespace support::share
