#include "host/line/TelnetProtocol.h"

namespace host::line {
namespace {

constexpr uint8_t kCr = '\r';
constexpr uint8_t kLf = '\n';
constexpr uint8_t kNul = '\0';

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

}  // namespace

std::string TelnetProtocol::Greeting() {
    std::string greeting;
    auto ask = [&](OptionState& side, uint8_t verb, uint8_t option) {
        side = OptionState::WantYes;
        Reply(greeting, verb, option);
    };
    ask(us_[kOptionEcho], kWill, kOptionEcho);
    ask(us_[kOptionSuppressGoAhead], kWill, kOptionSuppressGoAhead);
    ask(him_[kOptionSuppressGoAhead], kDo, kOptionSuppressGoAhead);
    ask(us_[kOptionBinary], kWill, kOptionBinary);
    ask(him_[kOptionBinary], kDo, kOptionBinary);
    return greeting;
}

void TelnetProtocol::Receive(std::string_view bytes, ReceivedBytes& data, std::string& replies) {
    for (char c : bytes) {
        uint8_t byte = uint8_t(c);
        switch (parse_) {
            case Parse::Data:
                if (byte == kIac)
                    parse_ = Parse::Command;
                else
                    Data(byte, data);
                break;
            case Parse::Command: Command(byte, data); break;
            case Parse::Option:
                Verb(byte, replies);
                parse_ = Parse::Data;
                break;
            case Parse::Subnegotiation:
                if (byte == kIac) parse_ = Parse::SubnegotiationIac;
                break;
            case Parse::SubnegotiationIac: parse_ = byte == kSe ? Parse::Data : Parse::Subnegotiation; break;
        }
    }
}

void TelnetProtocol::Command(uint8_t byte, ReceivedBytes& data) {
    parse_ = Parse::Data;
    if (byte == kIac) {  // IAC IAC: a data byte FFh
        Data(byte, data);
    } else if (byte >= kWill && byte <= kDont) {
        verb_ = byte;
        parse_ = Parse::Option;
    } else if (byte == kSb) {
        parse_ = Parse::Subnegotiation;
    } else if (byte == kBrk) {
        afterCr_ = false;
        data.push_back({kNul, pc::received::kBreak});
    }
    // NOP, GA, AYT and the rest carry nothing for the program.
}

void TelnetProtocol::Verb(uint8_t option, std::string& replies) {
    switch (verb_) {
        case kWill: Negotiate(him_[option], true, HeMaySupport(option), kDo, kDont, option, replies); break;
        case kWont: Negotiate(him_[option], false, false, kDo, kDont, option, replies); break;
        case kDo: Negotiate(us_[option], true, WeSupport(option), kWill, kWont, option, replies); break;
        case kDont: Negotiate(us_[option], false, false, kWill, kWont, option, replies); break;
        default: break;
    }
}

// A byte of the client's data stream. Outside binary mode a CR is followed by
// NUL or LF, which carry nothing for the program (RFC 854, "The NVT printer").
void TelnetProtocol::Data(uint8_t byte, ReceivedBytes& data) {
    bool wasAfterCr = afterCr_;
    afterCr_ = false;
    if (wasAfterCr && (byte == kNul || byte == kLf)) return;
    if (byte == kCr && !ClientBinary()) afterCr_ = true;
    data.push_back({byte, 0});
}

void TelnetProtocol::Encode(uint8_t byte, std::string& out) {
    out.push_back(char(byte));
    if (byte == kIac) out.push_back(char(byte));
}

std::string TelnetProtocol::Escape(std::string_view data) {
    std::string escaped;
    escaped.reserve(data.size());
    for (char c : data) Encode(uint8_t(c), escaped);
    return escaped;
}

void TelnetProtocol::EncodeBreak(std::string& out) {
    out.push_back(char(kIac));
    out.push_back(char(kBrk));
}

}  // namespace host::line
