#include "board/Admission.h"

namespace board {
namespace {

constexpr auto kQuietRefusals = std::chrono::minutes(1);
// Addresses remembered for the quiet minute; past this many the old ones go.
constexpr size_t kToldRoom = 4096;

}  // namespace

Admission::Admission(AdmissionLimits limits, CallLog& log, CallCounts& counts)
    : log_(log), counts_(counts), state_(std::make_shared<State>()) {
    state_->limits = limits;
}

ConnectionPass Admission::Admit(const boost::asio::ip::address& peer, Listener listener) {
    return Take(peer, listener != Listener::Proxy, listener == Listener::Web || listener == Listener::Proxy);
}

ConnectionPass Admission::AdmitForwarded(const boost::asio::ip::address& caller) { return Take(caller, true, false); }

ConnectionPass Admission::Take(const boost::asio::ip::address& peer, bool perAddress, bool web) {
    boost::asio::ip::address address = Unmapped(peer);
    State& state = *state_;
    if (state.deny.Denies(address)) {
        Refused(address, Refusal::DenyList, "on the deny list");
        return nullptr;
    }
    int held = perAddress ? state.perAddress[address] : 0;
    if (perAddress && held >= state.limits.connectionsPerAddress) {
        Refused(address, Refusal::ConnectionsPerAddress,
                "already " + std::to_string(held) + " connections from that address, the most it may hold");
        return nullptr;
    }
    if (web && state.web >= state.limits.webConnections) {
        Refused(address, Refusal::WebConnections,
                "already " + std::to_string(state.web) + " web connections, the most the board takes");
        return nullptr;
    }
    if (perAddress) ++state.perAddress[address];
    if (web) ++state.web;
    // The pass's own end gives the places back, wherever it is when the connection closes.
    return ConnectionPass(state_.get(), [kept = state_, address, perAddress, web](const void*) {
        auto held = kept->perAddress.find(address);
        if (perAddress && held != kept->perAddress.end() && --held->second <= 0) kept->perAddress.erase(held);
        if (web) --kept->web;
    });
}

void Admission::Refused(const boost::asio::ip::address& peer, Refusal why, const std::string& reason) {
    counts_.Refused(why);
    auto now = std::chrono::steady_clock::now();
    if (told_.size() >= kToldRoom)
        std::erase_if(told_, [&](const auto& told) { return now - told.second > kQuietRefusals; });
    if (told_.size() >= kToldRoom) told_.clear();
    auto key = std::make_pair(Unmapped(peer), reason);
    auto [told, fresh] = told_.try_emplace(key, now);
    if (!fresh && now - told->second < kQuietRefusals) return;
    told->second = now;
    std::string host = key.first.to_string();
    if (key.first.is_v6()) host = "[" + host + "]";
    log_.Board("refused " + host + ": " + reason, Priority::Notice);
}

}  // namespace board
