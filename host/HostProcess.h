#pragma once
#include "pc/dos/HostProgram.h"

// DOS's child programs as host processes: fork, exec, wait. The sysop's
// terminal is handed to the child for its run and taken back afterwards.
namespace pc::host {

dos::ChildOutcome RunHostProgram(const dos::HostProgram& program);

}  // namespace pc::host
