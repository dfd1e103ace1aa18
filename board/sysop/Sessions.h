#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "board/sysop/SysopClock.h"

// The sysop's logged-in sessions: each a random id (the cookie) and a random
// forgery token (sent back in a header with every change), ended at logout,
// after the idle time, or when the password changes. The page's own
// refreshes do not count as use, so a console left open still ends. A few at
// once at most; a login past that ends the one idle longest. Sessions are
// held by a hash of their id, so looking one up tells nothing of the others'.
namespace board::sysop {

inline constexpr size_t kMostSessions = 16;

struct Session {
    std::string id;     // 256 random bits, hex
    std::string token;  // 256 random bits, hex
};

class Sessions {
public:
    Sessions(std::chrono::minutes idle, Clock clock = SteadyClock());

    Session Begin();
    // The session of a cookie's id, its idle time started again when the
    // sysop used it; none when there is no such session or it has been idle
    // too long (then it ends).
    enum class Use { BySysop, ByRefresh };
    std::optional<Session> Find(const std::string& id, Use use = Use::BySysop);
    // Whether the token is the session's own (compared in constant time).
    static bool TokenMatches(const Session& session, const std::string& token);
    void End(const std::string& id);
    void EndAll() { sessions_.clear(); }
    void SetIdle(std::chrono::minutes idle) { idle_ = idle; }
    size_t Count() const { return sessions_.size(); }

private:
    struct Held {
        std::string id;
        std::string token;
        SteadyTime lastUsed;
    };
    std::chrono::minutes idle_;
    Clock clock_;
    std::map<std::string, Held> sessions_;
};

// `bytes` random bytes from the system's generator, as hex.
std::string RandomHex(size_t bytes);

}  // namespace board::sysop
