#pragma once
#include <chrono>
#include <memory>

#include "board/CallDesk.h"
#include "board/web/PageFiles.h"

// What every connection of the web server shares: the page's files and the
// desk that takes the calls. Connections hold it, so it outlives the server.
namespace board::web {

struct Site {
    Site(PageFiles pageFiles, CallDesk& callDesk, std::chrono::seconds requestLimit)
        : files(std::move(pageFiles)), desk(callDesk), requestTime(requestLimit) {}
    PageFiles files;
    CallDesk& desk;
    std::chrono::seconds requestTime;  // a request not come whole by then closes its connection
    bool takingCalls = true;  // false once the board stops: no new call reaches the desk
};

using SiteHandle = std::shared_ptr<Site>;

}  // namespace board::web
