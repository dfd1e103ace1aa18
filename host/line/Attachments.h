#pragma once
#include <memory>
#include <string>

#include "host/config/Settings.h"
#include "host/line/LineSpec.h"
#include "host/line/StreamLine.h"

// The COM ports' line attachments as the PC boots and powers off.
namespace host::line {

struct OpenResult {
    std::unique_ptr<StreamLine> line;  // none for LineKind::None
    std::string error;                 // what went wrong opening the host side
};
// Opens the host side; a listening line is bound and listening, not yet
// connected (port 0 takes any free port).
OpenResult OpenLine(const LineSpec& spec);

// Parses and opens every PC_COMn, attaches each to its UART (divisor left at
// its baud=, DTR and RTS up as a BBS hands a call over), tells the sysop where
// each listening line listens (TellSysop), then waits for the callers of
// listening lines. An empty string, or one line naming the setting.
std::string AttachLines(const Settings& settings);
// Detaches and closes every attachment.
void DetachLines();
StreamLine* AttachedLine(int index);

}  // namespace host::line
