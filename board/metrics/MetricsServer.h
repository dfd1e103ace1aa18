#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "board/AcceptPause.h"
#include "board/CallLog.h"

// `--metrics`: the board's figures for a Prometheus scraper at GET /metrics
// (HEAD too), on the board's own loop. Every other path is not found; a
// request must come whole, headers bounded, within the request time; a few
// connections at once at most, so a scraper gone wrong cannot take the
// descriptors the nodes need.
namespace board {

class MetricsServer {
public:
    using Page = std::function<std::string()>;
    MetricsServer(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint, Page page,
                  std::chrono::seconds requestTime, CallLog& log);
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Why it does not listen; empty while it serves.
    const std::string& Failure() const { return failure_; }
    boost::asio::ip::tcp::endpoint LocalEndpoint() const;
    void Stop();

private:
    struct Shared {
        Page page;
        std::chrono::seconds requestTime;
        int open = 0;  // connections being served
    };
    void Accept();

    boost::asio::ip::tcp::acceptor acceptor_;
    AcceptPause pause_;
    std::shared_ptr<Shared> shared_;
    std::string failure_;
};

}  // namespace board
