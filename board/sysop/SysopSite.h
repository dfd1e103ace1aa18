#pragma once
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/CallLog.h"
#include "board/sysop/LoginThrottle.h"
#include "board/sysop/RecentCalls.h"
#include "board/sysop/Sessions.h"
#include "board/sysop/SysopAnswers.h"
#include "board/sysop/SysopPage.h"

// What every connection to the sysop's port shares: the page, the password's
// hash, the sessions and the login throttle, the calls kept, where the nodes
// and the door's folder are. Connections hold it, so it outlives the server.
namespace board::sysop {

// Requests at once (a browser opens six at most to one host: room for two of
// them), and node screens at once (each a WebSocket and the node's monitor
// socket): a browser gone wrong cannot take the descriptors the nodes need,
// and the board keeps this many for the page.
inline constexpr int kMostConnections = 12;
inline constexpr int kMostScreens = 32;
inline constexpr size_t kSysopDescriptors = kMostConnections + 2 * kMostScreens;

// The nodes as they are at the moment of asking.
using NodesSource = std::function<std::vector<NodeStatus>()>;

struct SysopSite {
    SysopSite(web::PageFiles sysopPage, std::chrono::minutes idle, const RecentCalls& recent, NodesSource nodeSource,
              std::filesystem::path door, std::chrono::seconds requestLimit, CallLog& callLog)
        : page(std::move(sysopPage)),
          sessions(idle),
          calls(recent),
          nodes(std::move(nodeSource)),
          doorFolder(std::move(door)),
          requestTime(requestLimit),
          log(callLog) {}

    web::PageFiles page;
    std::optional<std::string> passwordHash;  // none: no page, only the word why
    Sessions sessions;
    LoginThrottle throttle;
    const RecentCalls& calls;
    NodesSource nodes;
    std::filesystem::path doorFolder;
    std::chrono::seconds requestTime;  // a request not come whole by then closes its connection
    bool tls = false;
    CallLog& log;
    // Passwords are checked one at a time off the board's loop: the hash
    // takes its time and memory on purpose, and the doors' lines must not wait.
    boost::asio::thread_pool checker{1};
    int checksWaiting = 0;
    int screensOpen = 0;
};

using SysopSiteHandle = std::shared_ptr<SysopSite>;

}  // namespace board::sysop
