// libFuzzer target: the whole line, caller's bytes and door's bytes, never
// crashes and gives the same result whether the caller's bytes come whole or
// in two reads (telnet's negotiation replies aside, which may come before or
// after data queued in the same read). The first byte picks telnet or raw and the character set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/line/LineRules.h"

namespace {

using namespace host::line;

// Negotiation replies may come before or after data queued in the same read;
// what the caller's terminal gets is the rest.
std::string WithoutNegotiation(std::string_view out) {
    std::string data;
    for (size_t at = 0; at < out.size(); ++at) {
        bool negotiation = uint8_t(out[at]) == kIac && at + 1 < out.size() && uint8_t(out[at + 1]) >= kWill &&
                           uint8_t(out[at + 1]) <= kDont;
        if (negotiation) {
            at += 2;
            continue;
        }
        data.push_back(out[at]);
        if (uint8_t(out[at]) == kIac && at + 1 < out.size()) data.push_back(out[++at]);
    }
    return data;
}

struct Outcome {
    std::string keys;
    std::string out;
    bool operator==(const Outcome&) const = default;
};

Outcome Run(const LineSpec& spec, std::string_view caller, size_t cut) {
    LineRules rules(spec, DtrRule::HangsUp);
    rules.Connected(0);
    rules.SetOutputs(true, true, 0);
    rules.Received(caller.substr(0, cut), 0);
    rules.Received(caller.substr(cut), 0);
    for (char c : caller) rules.Send(uint8_t(c));  // the door echoes what it got, as typed
    rules.AdvanceTo(kProbePatienceUs);
    Outcome outcome;
    while (rules.InputReady()) outcome.keys.push_back(char(rules.TakeInput()));
    outcome.out = WithoutNegotiation(rules.PendingOutput());
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0) return 0;
    LineSpec spec;
    spec.kind = bytes[0] & 1 ? LineKind::TelnetFd : LineKind::TcpFd;
    spec.charset = CharsetChoice((bytes[0] >> 1) % 3);
    std::string_view caller(reinterpret_cast<const char*>(bytes + 1), size - 1);
    size_t cut = caller.empty() ? 0 : bytes[0] % (caller.size() + 1);
    Outcome whole = Run(spec, caller, caller.size());
    Outcome split = Run(spec, caller, cut);
    if (!(whole == split)) std::abort();
    // A door byte grows at most to a UTF-8 glyph doubled by telnet, or a clear and home.
    constexpr size_t kMostPerByte = 16, kGreetingAndProbe = 64;
    if (whole.out.size() > kGreetingAndProbe + kMostPerByte * caller.size()) std::abort();
    return 0;
}
