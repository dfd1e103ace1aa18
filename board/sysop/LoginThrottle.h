#pragma once
#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <map>

#include "board/sysop/SysopClock.h"

// Logins slowed per address after failures: the first three wrong passwords
// cost nothing; the third locks the address for 1 s, and each one after it
// doubles the wait, up to 60 s. A login while locked is refused unheard (429).
// A right password clears the address; one quiet for a quarter of an hour is
// forgotten.
namespace board::sysop {

class LoginThrottle {
public:
    explicit LoginThrottle(Clock clock = SteadyClock());

    // Zero when the address may try now; else how long it must wait.
    std::chrono::seconds Wait(const boost::asio::ip::address& address);
    void Failed(const boost::asio::ip::address& address);
    void Succeeded(const boost::asio::ip::address& address) { failures_.erase(address); }

private:
    struct Failures {
        int count = 0;
        SteadyTime last;
        SteadyTime lockedUntil;
    };
    void Forget(SteadyTime now);

    Clock clock_;
    std::map<boost::asio::ip::address, Failures> failures_;
};

}  // namespace board::sysop
