#include "host/line/TelnetParser.h"

namespace pc::line {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kNul = '\0';

bool WeSupport(uint8_t option) {
    return option == kOptionEcho || option == kOptionSuppressGoAhead || option == kOptionBinary;
}
bool HeMaySupport(uint8_t option) { return option == kOptionSuppressGoAhead || option == kOptionBinary; }

void Reply(std::string& replies, uint8_t verb, uint8_t option) {
    replies.push_back(char(kIac));
    replies.push_back(char(verb));
    replies.push_back(char(option));
}

// An offer (WILL for his side, DO for ours) or a refusal (WONT, DONT) from
// the client. A reply goes out only when the state changes without our having
// asked for it, so two sides can never answer each other for ever.
void Negotiate(OptionState& state, bool offer, bool acceptable, uint8_t yes, uint8_t no, uint8_t option,
               std::string& replies) {
    if (offer) {
        switch (state) {
            case OptionState::No:
                if (acceptable) {
                    state = OptionState::Yes;
                    Reply(replies, yes, option);
                } else {
                    Reply(replies, no, option);
                }
                return;
            case OptionState::Yes: return;
            case OptionState::WantYes: state = OptionState::Yes; return;
            case OptionState::WantNo: state = OptionState::No; return;  // our refusal was answered with an offer
        }
        return;
    }
    if (state == OptionState::Yes) Reply(replies, no, option);
    state = OptionState::No;
}

void Verb(TelnetState& state, uint8_t verb, uint8_t option, std::string& replies) {
    switch (verb) {
        case kWill: Negotiate(state.him[option], true, HeMaySupport(option), kDo, kDont, option, replies); break;
        case kWont: Negotiate(state.him[option], false, false, kDo, kDont, option, replies); break;
        case kDo: Negotiate(state.us[option], true, WeSupport(option), kWill, kWont, option, replies); break;
        case kDont: Negotiate(state.us[option], false, false, kWill, kWont, option, replies); break;
        default: break;
    }
}

// A byte of the client's data stream. Outside binary mode a CR is followed by
// NUL or LF, which carry nothing for the program.
void Data(TelnetState& state, char byte, std::string& data) {
    bool wasAfterCr = state.afterCr;
    state.afterCr = false;
    if (wasAfterCr && (byte == kNul || byte == kLf)) return;
    if (byte == kCr && !ClientBinary(state)) state.afterCr = true;
    data.push_back(byte);
}

}  // namespace

std::string TelnetGreeting(TelnetState& state) {
    std::string greeting;
    auto ask = [&](OptionState& side, uint8_t verb, uint8_t option) {
        side = OptionState::WantYes;
        Reply(greeting, verb, option);
    };
    ask(state.us[kOptionEcho], kWill, kOptionEcho);
    ask(state.us[kOptionSuppressGoAhead], kWill, kOptionSuppressGoAhead);
    ask(state.him[kOptionSuppressGoAhead], kDo, kOptionSuppressGoAhead);
    ask(state.us[kOptionBinary], kWill, kOptionBinary);
    ask(state.him[kOptionBinary], kDo, kOptionBinary);
    return greeting;
}

void TelnetReceive(TelnetState& state, std::string_view bytes, std::string& data, std::string& replies) {
    using Parse = TelnetState::Parse;
    for (char c : bytes) {
        uint8_t byte = uint8_t(c);
        switch (state.parse) {
            case Parse::Data:
                if (byte == kIac)
                    state.parse = Parse::Command;
                else
                    Data(state, c, data);
                break;
            case Parse::Command:
                if (byte == kIac) {  // IAC IAC: a data byte FFh
                    Data(state, c, data);
                    state.parse = Parse::Data;
                } else if (byte >= kWill && byte <= kDont) {
                    state.verb = byte;
                    state.parse = Parse::Option;
                } else if (byte == kSb) {
                    state.parse = Parse::Subnegotiation;
                } else {
                    state.parse = Parse::Data;  // NOP, GA, AYT and the rest: nothing for us
                }
                break;
            case Parse::Option:
                Verb(state, state.verb, byte, replies);
                state.parse = Parse::Data;
                break;
            case Parse::Subnegotiation:
                if (byte == kIac) state.parse = Parse::SubnegotiationIac;
                break;
            case Parse::SubnegotiationIac:
                state.parse = byte == kSe ? Parse::Data : Parse::Subnegotiation;
                break;
        }
    }
}

std::string TelnetEscape(std::string_view data) {
    std::string escaped;
    escaped.reserve(data.size());
    for (char c : data) {
        escaped.push_back(c);
        if (uint8_t(c) == kIac) escaped.push_back(c);
    }
    return escaped;
}

bool ClientBinary(const TelnetState& state) { return state.him[kOptionBinary] == OptionState::Yes; }

}  // namespace pc::line
