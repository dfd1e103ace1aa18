#pragma once
#include <string>

// Text and ANSI files shown on both screens, the ANSI or the plain version by
// the caller's terminal, optionally a page at a time.
namespace door {

enum class MorePrompts : bool { No, Yes };  // Yes: "More [Y/n] >" after every page

// Shows name as it is, else name.ANS (ANSI callers only), else name.ASC. A file
// that is not there or will not open shows nothing, with no message.
void ShowFile(const std::string& name, MorePrompts morePrompts);

}  // namespace door
