#pragma once
#include <chrono>
#include <map>
#include <memory>

#include "board/Admission.h"
#include "board/CallDesk.h"
#include "board/CallLog.h"
#include "board/metrics/CallCounts.h"
#include "board/web/PageFiles.h"
#include "board/web/ResumeTokens.h"

// What every connection of the web server shares: the page's files and the
// desk that takes the calls. Connections hold it, so it outlives the server.
namespace board::web {

class WebCall;

// The calls on the web line, and the tokens their pages come back with.
struct WebCalls {
    ResumeTokens tokens;
    std::map<CallId, std::weak_ptr<WebCall>> byId;
    CallId next = 1;
};

struct Site {
    Site(PageFiles pageFiles, CallDesk& callDesk, Admission& admit, std::chrono::seconds requestLimit)
        : files(std::move(pageFiles)), desk(callDesk), admission(admit), requestTime(requestLimit) {}
    PageFiles files;
    CallDesk& desk;
    Admission& admission;
    std::chrono::seconds requestTime;  // a request not come whole by then closes its connection
    bool takingCalls = true;  // false once the board stops: no new call reaches the desk
    bool tls = false;         // the port speaks https and wss
    bool proxied = false;     // every request comes through the sysop's proxy, which names the caller
    // A call whose page drops without its goodbye is held this long for the page
    // to come back; 0: not at all.
    std::chrono::seconds resumeTime{0};
    CallLog* log = nullptr;        // where a call held and resumed is told
    CallCounts* counts = nullptr;  // where a resumed call is counted
    WebCalls calls;
};

using SiteHandle = std::shared_ptr<Site>;

// Who a connection's caller is: the socket's peer, or whom the proxy named.
struct Caller {
    boost::asio::ip::address address;
    std::string text;  // as the board's log shows it
};

}  // namespace board::web
