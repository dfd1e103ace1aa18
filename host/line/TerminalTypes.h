#pragma once
#include <optional>
#include <string_view>

#include "host/line/CharacterCodec.h"

// What a caller's terminal type (a telnet TTYPE answer, an SSH pty request's
// TERM) says about the character set it reads. No system calls.
namespace host::line {

// UTF-8 for a terminal known to read it, CP437 for a BBS terminal that draws
// the PC's glyphs; nothing when the name does not tell (vt100, linux, screen,
// a plain xterm), and the terminal has to be asked.
std::optional<Charset> CharsetOfTerminal(std::string_view type);

// A locale setting (LANG, LC_ALL, LC_CTYPE) that names UTF-8: "en_US.UTF-8", "C.utf8".
bool NamesUtf8(std::string_view locale);

}  // namespace host::line
