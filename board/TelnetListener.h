#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>

#include "board/Admission.h"
#include "board/BoardOptions.h"
#include "board/CallAcceptor.h"
#include "board/CallDesk.h"

// Takes telnet callers on one address, lets each through the admission check
// and hands it to the call desk once the board has asked what terminal it is.
namespace board {

class TelnetListener {
public:
    TelnetListener(boost::asio::io_context& io, CallDesk& desk, Admission& admission, CallLog& log);
    // An empty string, or one line saying why the address cannot be used.
    std::string Listen(const Endpoint& at);
    // The same for a listening socket the service manager passed.
    std::string Adopt(int descriptor);
    // The address as bound (the port the system chose when asked for 0).
    boost::asio::ip::tcp::endpoint Bound() const { return acceptor_.Bound(); }
    void Close();

private:
    void Take(int descriptor, const boost::asio::ip::tcp::endpoint& peer);

    boost::asio::io_context& io_;
    CallAcceptor acceptor_;
    CallDesk& desk_;
    Admission& admission_;
    std::shared_ptr<bool> taking_ = std::make_shared<bool>(true);
};

}  // namespace board
