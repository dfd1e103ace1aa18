#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <optional>
#include <string>

#include "board/Admission.h"
#include "board/BoardOptions.h"
#include "board/CallLog.h"
#include "board/NodeTable.h"
#include "board/ServiceManager.h"
#include "board/TelnetListener.h"
#include "board/metrics/CallCounts.h"
#include "board/metrics/MetricsServer.h"
#include "board/ssh/SshListener.h"
#include "board/sysop/RecentCalls.h"
#include "board/sysop/SysopServer.h"
#include "board/web/WebServer.h"

// The board on its one event loop: the telnet listener, the web server and
// the SSH listener when the sysop asks for them (each on its own address or on
// a socket the service manager passed), the admission check they share, the
// nodes, the metrics page when asked for and the counts behind it, the doors'
// ends (SIGCHLD), the settings, the deny list and the web's certificate re-read (SIGHUP) and the
// sysop's stop (SIGTERM, SIGINT). The service manager hears when it is ready
// and when it stops.
namespace board {

// Where SIGHUP reads the board's settings again, and what they were at start.
struct SettingsSource {
    std::function<BoardOptionsResult()> read;
    SettingTexts given;
};

class Board {
public:
    Board(boost::asio::io_context& io, const BoardOptions& options, CallLog& log, PassedSockets passed = {},
          SettingsSource source = {});
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;
    // An empty string, or one line saying why the board cannot start.
    std::string Start();

private:
    std::string OpenTelnet();
    std::string OpenWeb();
    std::string OpenMetrics();
    std::string OpenSsh();
    std::string OpenSysop();
    std::string ReadDenyList();
    void FitDescriptors();
    void Reread();
    void ApplyLimits();
    void AwaitChildren();
    void AwaitReread();
    void RereadTls();
    void AwaitStop();
    void Stop(int signal);
    void StopWhenIdle();

    boost::asio::io_context& io_;
    BoardOptions options_;  // those SIGHUP may change are changed in place
    CallLog& log_;
    CallCounts counts_;
    PassedSockets passed_;
    SettingsSource source_;
    Admission admission_;
    NodeTable nodes_;
    TelnetListener telnet_;
    std::optional<web::WebServer> web_;
    std::optional<MetricsServer> metrics_;
    sysop::RecentCalls recentCalls_;
    std::optional<sysop::SysopServer> sysop_;
    ssh::SshListener ssh_;
    boost::asio::signal_set children_;
    boost::asio::signal_set reread_;
    boost::asio::signal_set stop_;
    boost::asio::steady_timer giveUp_;
    bool stopping_ = false;
};

}  // namespace board
