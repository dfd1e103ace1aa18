#include "host/line/TelnetProtocol.h"

#include <algorithm>

namespace host::line {
namespace {

constexpr uint8_t kCr = '\r';
constexpr uint8_t kLf = '\n';
constexpr uint8_t kNul = '\0';

bool WeSupport(uint8_t option) {
    return option == kOptionEcho || option == kOptionSuppressGoAhead || option == kOptionBinary;
}
bool HeMaySupport(uint8_t option) {
    return option == kOptionSuppressGoAhead || option == kOptionBinary || option == kOptionTerminalType ||
           option == kOptionWindowSize;
}
// A subnegotiation longer than any we read is cut there (the rest is dropped).
constexpr size_t kSubnegotiationRoom = 64;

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
    return greeting + AskTerminal();
}

std::string TelnetProtocol::AskTerminal() {
    std::string questions;
    for (uint8_t option : {kOptionTerminalType, kOptionWindowSize}) {
        him_[option] = OptionState::WantYes;
        Reply(questions, kDo, option);
    }
    return questions;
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
                if (byte == kIac)
                    parse_ = Parse::SubnegotiationIac;
                else if (subnegotiation_.size() < kSubnegotiationRoom)
                    subnegotiation_.push_back(char(byte));
                break;
            case Parse::SubnegotiationIac:
                parse_ = Parse::Subnegotiation;
                if (byte == kSe) {
                    parse_ = Parse::Data;
                    Subnegotiated();
                } else if (byte == kIac && subnegotiation_.size() < kSubnegotiationRoom) {
                    subnegotiation_.push_back(char(byte));  // IAC IAC: FFh among the parameters
                }
                break;
        }
    }
}

void TelnetProtocol::Command(uint8_t byte, ReceivedBytes& data) {
    parse_ = Parse::Data;
    if (byte != kIac) answered_ = true;
    if (byte == kIac) {  // IAC IAC: a data byte FFh
        Data(byte, data);
    } else if (byte >= kWill && byte <= kDont) {
        verb_ = byte;
        parse_ = Parse::Option;
    } else if (byte == kSb) {
        subnegotiation_.clear();
        parse_ = Parse::Subnegotiation;
    } else if (byte == kBrk) {
        afterCr_ = false;
        data.push_back({kNul, pc::received::kBreak});
    }
    // NOP, GA, AYT and the rest carry nothing for the program.
}

// Once the client will send its terminal type, it is asked for it (RFC 1091).
void TelnetProtocol::Verb(uint8_t option, std::string& replies) {
    bool typeWasOn = him_[kOptionTerminalType] == OptionState::Yes;
    switch (verb_) {
        case kWill: Negotiate(him_[option], true, HeMaySupport(option), kDo, kDont, option, replies); break;
        case kWont: Negotiate(him_[option], false, false, kDo, kDont, option, replies); break;
        case kDo: Negotiate(us_[option], true, WeSupport(option), kWill, kWont, option, replies); break;
        case kDont: Negotiate(us_[option], false, false, kWill, kWont, option, replies); break;
        default: break;
    }
    if (!typeWasOn && him_[kOptionTerminalType] == OptionState::Yes && terminalType_.empty()) {
        replies += std::string{char(kIac), char(kSb), char(kOptionTerminalType), char(kTerminalTypeSend), char(kIac),
                               char(kSe)};
    }
}

// IS and a name for the terminal type (the first one it gives is kept; a
// client cycles through its names only when asked again); four bytes for
// the window, width then height, each high byte first.
void TelnetProtocol::Subnegotiated() {
    if (subnegotiation_.empty()) return;
    uint8_t option = uint8_t(subnegotiation_[0]);
    if (option == kOptionTerminalType && subnegotiation_.size() > 2 && uint8_t(subnegotiation_[1]) == kTerminalTypeIs &&
        terminalType_.empty()) {
        std::string name = subnegotiation_.substr(2, kTerminalTypeLength);
        bool printable = std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c <= '~'; });
        if (printable) terminalType_ = name;
    } else if (option == kOptionWindowSize && subnegotiation_.size() == 5) {
        auto word = [this](size_t at) { return uint8_t(subnegotiation_[at]) * 256 + uint8_t(subnegotiation_[at + 1]); };
        window_ = {word(1), word(3)};
        gotWindow_ = true;
    }
}

// The parse walked from where it stands, without changing it. A lone IAC at
// the end is not counted: the byte after it decides whether it is data.
size_t TelnetProtocol::CommandBytes(std::string_view bytes) const {
    Parse parse = parse_;
    size_t commands = 0;
    for (size_t at = 0; at < bytes.size(); ++at) {
        uint8_t byte = uint8_t(bytes[at]);
        switch (parse) {
            case Parse::Data:
                if (byte != kIac) return commands;
                parse = Parse::Command;
                continue;
            case Parse::Command:
                if (byte == kIac || byte == kBrk) return commands;  // data for the program: FFh, a break
                parse = byte >= kWill && byte <= kDont ? Parse::Option : byte == kSb ? Parse::Subnegotiation : Parse::Data;
                break;
            case Parse::Option: parse = Parse::Data; break;
            case Parse::Subnegotiation:
                if (byte == kIac) parse = Parse::SubnegotiationIac;
                break;
            case Parse::SubnegotiationIac: parse = byte == kSe ? Parse::Data : Parse::Subnegotiation; break;
        }
        commands = at + 1;
    }
    return commands;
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
