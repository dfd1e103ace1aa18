#include "board/web/ResumeTokens.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace board::web {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

bool FillRandom(std::array<uint8_t, kTokenBytes>& bytes) {
    size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        filled += size_t(got);
    }
    return true;
}

std::string Base64Url(const std::array<uint8_t, kTokenBytes>& bytes) {
    std::string text;
    uint32_t bits = 0;
    int held = 0;
    for (uint8_t byte : bytes) {
        bits = bits << 8 | byte;
        held += 8;
        while (held >= 6) {
            held -= 6;
            text += kAlphabet[bits >> held & 0x3F];
        }
    }
    if (held > 0) text += kAlphabet[bits << (6 - held) & 0x3F];
    return text;
}

// Every token is compared in full, in the same time whatever it holds.
bool SameToken(const std::string& ours, std::string_view theirs) {
    return ours.size() == theirs.size() && CRYPTO_memcmp(ours.data(), theirs.data(), ours.size()) == 0;
}

}  // namespace

std::string ResumeTokens::Issue(CallId call) {
    Withdraw(call);
    std::array<uint8_t, kTokenBytes> bytes{};
    if (!FillRandom(bytes)) return "";
    entries_.push_back({call, Base64Url(bytes), std::nullopt});
    return entries_.back().token;
}

std::optional<CallId> ResumeTokens::Take(std::string_view token, Clock::time_point now) {
    auto found = entries_.end();
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry)
        if (SameToken(entry->token, token)) found = entry;
    if (found == entries_.end()) return std::nullopt;
    Entry entry = std::move(*found);
    entries_.erase(found);
    if (entry.deadline && now >= *entry.deadline) return std::nullopt;
    return entry.call;
}

void ResumeTokens::SetDeadline(CallId call, std::optional<Clock::time_point> deadline) {
    for (Entry& entry : entries_)
        if (entry.call == call) entry.deadline = deadline;
}

void ResumeTokens::Withdraw(CallId call) {
    std::erase_if(entries_, [call](const Entry& entry) { return entry.call == call; });
}

}  // namespace board::web
