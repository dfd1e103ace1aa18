#pragma once
#include "pc/dos/HostProgram.h"

// DOS's child programs as host processes: fork, exec, wait. The sysop's
// terminal is handed to the child for its run and taken back afterwards.
namespace host {

pc::dos::ChildOutcome RunHostProgram(const pc::dos::HostProgram& program);

}  // namespace host
