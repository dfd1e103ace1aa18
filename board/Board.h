#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <optional>
#include <string>

#include "board/Admission.h"
#include "board/BoardOptions.h"
#include "board/CallLog.h"
#include "board/NodeTable.h"
#include "board/TelnetListener.h"
#include "board/ssh/SshListener.h"
#include "board/web/WebServer.h"

// The board on its one event loop: the telnet listener, the web server and
// the SSH listener when the sysop asks for them, the admission check they
// share, the nodes, the doors' ends (SIGCHLD), the deny list re-read (SIGHUP)
// and the sysop's stop (SIGTERM, SIGINT).
namespace board {

class Board {
public:
    Board(boost::asio::io_context& io, const BoardOptions& options, CallLog& log);
    // An empty string, or one line saying why the board cannot start.
    std::string Start();

private:
    std::string OpenWeb();
    std::string OpenSsh();
    std::string ReadDenyList();
    void FitDescriptors();
    void AwaitChildren();
    void AwaitReread();
    void AwaitStop();
    void Stop(int signal);
    void StopWhenIdle();

    boost::asio::io_context& io_;
    const BoardOptions& options_;
    CallLog& log_;
    Admission admission_;
    NodeTable nodes_;
    TelnetListener telnet_;
    std::optional<web::WebServer> web_;
    ssh::SshListener ssh_;
    boost::asio::signal_set children_;
    boost::asio::signal_set reread_;
    boost::asio::signal_set stop_;
    boost::asio::steady_timer giveUp_;
    bool stopping_ = false;
};

}  // namespace board
