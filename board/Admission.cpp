#include "board/Admission.h"

namespace board {
namespace {

constexpr auto kQuietRefusals = std::chrono::minutes(1);
// Addresses remembered for the quiet minute; past this many the old ones go.
constexpr size_t kToldRoom = 4096;

}  // namespace

Admission::Admission(AdmissionLimits limits, CallLog& log) : log_(log), state_(std::make_shared<State>()) {
    state_->limits = limits;
}

ConnectionPass Admission::Admit(const boost::asio::ip::address& peer, Listener listener) {
    boost::asio::ip::address address = Unmapped(peer);
    State& state = *state_;
    if (state.deny.Denies(address)) {
        Refused(address, "on the deny list");
        return nullptr;
    }
    int& held = state.perAddress[address];
    if (held >= state.limits.connectionsPerAddress) {
        Refused(address, "already " + std::to_string(held) + " connections from that address, the most it may hold");
        return nullptr;
    }
    if (listener == Listener::Web && state.web >= state.limits.webConnections) {
        Refused(address, "already " + std::to_string(state.web) + " web connections, the most the board takes");
        return nullptr;
    }
    ++held;
    if (listener == Listener::Web) ++state.web;
    // The pass's own end gives the places back, wherever it is when the connection closes.
    return ConnectionPass(state_.get(), [kept = state_, address, listener](const void*) {
        auto held = kept->perAddress.find(address);
        if (held != kept->perAddress.end() && --held->second <= 0) kept->perAddress.erase(held);
        if (listener == Listener::Web) --kept->web;
    });
}

void Admission::Refused(const boost::asio::ip::address& peer, const std::string& reason) {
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
    log_.Board("refused " + host + ": " + reason);
}

}  // namespace board
