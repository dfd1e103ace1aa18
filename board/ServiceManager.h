#pragma once
#include <map>
#include <set>
#include <string>

// What the board takes from and tells a service manager (systemd): the
// listening sockets it was started with, its state, and whether a stream it
// writes is the journal.
namespace board {

struct PassedSockets {
    std::map<std::string, int> byName;  // "telnet", "web": the descriptor
    std::string error;                  // one line when one of them cannot be used
    std::set<std::string> Names() const;
};

// The sockets passed by socket activation (LISTEN_FDS, LISTEN_FDNAMES), each
// a listening TCP socket under a name the board has a listener for, made
// close-on-exec; the LISTEN_* variables are taken out of the environment, so
// no door sees them.
PassedSockets TakePassedSockets();

// "READY=1", "STOPPING=1" to $NOTIFY_SOCKET; nothing without one.
void TellServiceManager(const std::string& state);

// Whether the descriptor is the journal's stream ($JOURNAL_STREAM names its
// device and inode), where a line may begin with its priority ("<6>").
bool IsJournalStream(int descriptor);

}  // namespace board
