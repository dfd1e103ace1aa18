#pragma once
#include <sys/types.h>

#include <chrono>
#include <vector>

#include "board/BoardOptions.h"
#include "board/CallDesk.h"
#include "board/CallLog.h"

// The board's nodes: which door runs on which node for which caller. A call
// takes the lowest free node; the node is free again the moment its door ends.
namespace board {

inline constexpr const char* kBusyText = "All nodes are busy, please call back later.\r\n";

class NodeTable : public CallDesk {
public:
    NodeTable(const BoardOptions& options, CallLog& log);
    ~NodeTable() override;

    void TakeCall(IncomingCall call) override;
    // A child process ended (from waitpid); false when it was not a door.
    bool DoorEnded(pid_t pid, int status);
    // Sends the signal to every running door.
    void SignalDoors(int signal);
    int DoorsRunning() const;

private:
    struct Node {
        pid_t pid = -1;  // -1: the node is free
        int descriptor = -1;
        int savedStatusFlags = 0;  // the socket's mode before the door changed it
        CallRecord call;
        std::chrono::steady_clock::time_point started;
    };

    Node* LowestFreeNode();
    void TurnAway(const IncomingCall& call);
    bool StartCall(int number, Node& node, const IncomingCall& call);

    const BoardOptions& options_;
    CallLog& log_;
    std::vector<Node> nodes_;
};

}  // namespace board
