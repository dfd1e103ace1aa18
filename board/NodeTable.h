#pragma once
#include <sys/resource.h>
#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "board/Admission.h"
#include "board/BoardOptions.h"
#include "board/CallDesk.h"
#include "board/CallLog.h"
#include "board/NodeStatus.h"
#include "board/metrics/CallCounts.h"

// The board's nodes: which door runs on which node for which caller. A call
// takes the lowest free node; the node is free again the moment its door ends.
// An address that already has its most calls at once is told so and let go,
// and a telnet caller who has sent nothing at all (not even the answers to the
// board's telnet offers) when the silent-call time is up is hung up on.
namespace board {

inline constexpr const char* kBusyText = "All nodes are busy, please call back later.\r\n";
inline constexpr const char* kTooManyText = "Too many calls from your address at once, please call back later.\r\n";

class NodeTable : public CallDesk {
public:
    NodeTable(boost::asio::io_context& io, const BoardOptions& options, CallLog& log, Admission& admission,
              CallCounts& counts);
    ~NodeTable() override;

    void TakeCall(IncomingCall call) override;
    // A child process ended (from wait4); false when it was not a door.
    bool DoorEnded(pid_t pid, int status, const rusage& usage);
    // Sends the signal to every running door.
    void SignalDoors(int signal);
    int DoorsRunning() const;
    // Every node, free or busy, in node order.
    std::vector<NodeStatus> Status() const;

private:
    struct Node {
        pid_t pid = -1;  // -1: the node is free
        int descriptor = -1;
        int savedStatusFlags = 0;  // the socket's mode before the door changed it
        CallRecord call;
        CallKind kind = CallKind::Telnet;
        std::chrono::steady_clock::time_point started;
        boost::asio::ip::address peer;
        std::string user;                     // the name the door was given
        std::string terminal;                 // what the caller told of its terminal
        std::filesystem::path monitorSocket;  // empty: the door has none
        ConnectionPass pass;
        std::unique_ptr<boost::asio::steady_timer> silence;  // a telnet call's first bytes awaited
    };

    Node* LowestFreeNode();
    int CallsFrom(const boost::asio::ip::address& peer) const;
    void TurnAway(const IncomingCall& call, const char* text);
    bool StartCall(int number, Node& node, const IncomingCall& call);
    void AwaitFirstBytes(int number, Node& node);
    void CountEnd(const Node& node, int status, const rusage& usage);

    boost::asio::io_context& io_;
    const BoardOptions& options_;
    CallLog& log_;
    Admission& admission_;
    CallCounts& counts_;
    std::vector<Node> nodes_;
    int nullDevice_ = -1;
};

}  // namespace board
