#pragma once
#include <chrono>
#include <memory>

#include "board/Admission.h"
#include "board/CallDesk.h"
#include "board/web/PageFiles.h"

// What every connection of the web server shares: the page's files and the
// desk that takes the calls. Connections hold it, so it outlives the server.
namespace board::web {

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
};

using SiteHandle = std::shared_ptr<Site>;

// Who a connection's caller is: the socket's peer, or whom the proxy named.
struct Caller {
    boost::asio::ip::address address;
    std::string text;  // as the board's log shows it
};

}  // namespace board::web
