#pragma once

// The sysop's jump to DOS: the command interpreter with the door swapped out
// and the caller told to wait.
namespace door {

inline constexpr const char* kShellPrompt = "PROMPT=Type \"EXIT\" to return to BRAViO Version 2.67$_$p$g";

void JumpToDos();

}  // namespace door
