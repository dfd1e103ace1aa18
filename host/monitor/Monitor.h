#pragma once
#include <string>

// The door's screen and keyboard offered on a Unix socket (PC_MONITOR), so a
// sysop can watch and take over a door from another terminal
// (varnoll-attach). Any number of viewers may attach; each gets the whole
// picture when the screen changed, and its keys arrive as local keys. A
// viewer that stops reading loses pictures, never slows the door.
namespace host {

// Listens at path (owner only). An empty string, or one line saying why not.
std::string StartMonitor(const std::string& path);
// Ends every viewer's connection and removes the socket.
void StopMonitor();

}  // namespace host
