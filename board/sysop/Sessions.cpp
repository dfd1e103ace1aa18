/*
 * Keeps the sysop's sessions in memory under a hash of their id. Begin stores a new id and token
 * with the time; Find hashes the cookie's id the same way to look it up, and is also where a
 * session idle too long is dropped, as no timer does it.
 */
#include "board/sysop/Sessions.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace board::sysop {
namespace {

constexpr size_t kRandomBytes = 32;

std::string HashOf(const std::string& id) {
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(id.data()), id.size(), nullptr, 0);
    return std::string(reinterpret_cast<const char*>(hash), sizeof hash);
}

}  // namespace

std::string RandomHex(size_t bytes) {
    if (sodium_init() < 0) std::abort();  // no random numbers: no safe session
    std::vector<unsigned char> random(bytes);
    randombytes_buf(random.data(), random.size());
    // sodium_bin2hex writes a closing zero byte as well, so 32 bytes need 65 characters here and
    // leave 64 once it is popped.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
    hex.pop_back();
    return hex;
}

Sessions::Sessions(std::chrono::minutes idle, Clock clock) : idle_(idle), clock_(std::move(clock)) {}

Session Sessions::Begin() {
    // Sessions past their idle time but not looked up since still count towards the limit.
    if (sessions_.size() >= kMostSessions) {
        auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
            return a.second.lastUsed < b.second.lastUsed;
        });
        sessions_.erase(oldest);
    }
    Session session{RandomHex(kRandomBytes), RandomHex(kRandomBytes)};
    sessions_[HashOf(session.id)] = {session.id, session.token, clock_()};
    return session;
}

std::optional<Session> Sessions::Find(const std::string& id, Use use) {
    auto found = sessions_.find(HashOf(id));
    if (found == sessions_.end()) return std::nullopt;
    SteadyTime now = clock_();
    // With 30 minutes idle, a session last used at 10:00 is found at 10:29 and ended at 10:30.
    if (now - found->second.lastUsed >= idle_) {
        sessions_.erase(found);
        return std::nullopt;
    }
    if (use == Use::BySysop) found->second.lastUsed = now;
    return Session{found->second.id, found->second.token};
}

bool Sessions::TokenMatches(const Session& session, const std::string& token) {
    // sodium_memcmp needs equal lengths, so the sizes are compared first.
    return token.size() == session.token.size() &&
           sodium_memcmp(token.data(), session.token.data(), token.size()) == 0;
}

void Sessions::End(const std::string& id) { sessions_.erase(HashOf(id)); }

}  // namespace board::sysop
