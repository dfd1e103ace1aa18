#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/line/ReceivedByte.h"

// The telnet side of a line (RFC 854, 855, 856, 857, 858): option
// negotiation, the data stream's escapes and the break, both ways; the
// client's terminal type (RFC 1091) and window size (RFC 1073). No system
// calls: bytes in, data and replies out, state kept across reads.
namespace host::line {

inline constexpr uint8_t kIac = 0xFF;
inline constexpr uint8_t kDont = 0xFE;
inline constexpr uint8_t kDo = 0xFD;
inline constexpr uint8_t kWont = 0xFC;
inline constexpr uint8_t kWill = 0xFB;
inline constexpr uint8_t kSb = 0xFA;
inline constexpr uint8_t kBrk = 0xF3;
inline constexpr uint8_t kSe = 0xF0;

inline constexpr uint8_t kOptionBinary = 0;
inline constexpr uint8_t kOptionEcho = 1;
inline constexpr uint8_t kOptionSuppressGoAhead = 3;
inline constexpr uint8_t kOptionTerminalType = 24;
inline constexpr uint8_t kOptionWindowSize = 31;
inline constexpr uint8_t kTerminalTypeIs = 0;
inline constexpr uint8_t kTerminalTypeSend = 1;
// RFC 1091 allows 40 characters; a longer answer is cut there.
inline constexpr size_t kTerminalTypeLength = 40;

// One side of one option (RFC 1143's states, without the queue bit).
enum class OptionState : uint8_t { No, Yes, WantYes, WantNo };

struct WindowSize {
    int columns = 0;  // 0: the client does not know (RFC 1073)
    int rows = 0;
};

class TelnetProtocol {
public:
    // What we ask for at connect: WILL ECHO, WILL SGA, DO SGA, WILL BINARY,
    // DO BINARY, DO TTYPE, DO NAWS.
    std::string Greeting();
    // Only the questions about the client's terminal: DO TTYPE, DO NAWS.
    std::string AskTerminal();
    // Decodes bytes from the client: data for the program (a BRK as a NUL
    // marked as a break), replies for the client.
    void Receive(std::string_view bytes, ReceivedBytes& data, std::string& replies);
    // Data for the client: FFh doubled.
    static void Encode(uint8_t byte, std::string& out);
    static std::string Escape(std::string_view data);
    // The line held at space: IAC BRK.
    static void EncodeBreak(std::string& out);
    bool ClientBinary() const { return him_[kOptionBinary] == OptionState::Yes; }

    // How many of BYTES, from the front, are telnet commands the client sent,
    // stopping before its first data byte: what may be taken before a program
    // that reads the data gets the connection.
    size_t CommandBytes(std::string_view bytes) const;
    // The client has sent a command of any kind: it speaks telnet.
    bool ClientAnswered() const { return answered_; }
    // The client's terminal type as it first named it; empty until it has.
    const std::string& TerminalType() const { return terminalType_; }
    WindowSize Window() const { return window_; }
    // Nothing more will come: the client told, or refused to.
    bool TerminalTypeSettled() const { return !terminalType_.empty() || Refused(kOptionTerminalType); }
    bool WindowSettled() const { return gotWindow_ || Refused(kOptionWindowSize); }

private:
    enum class Parse : uint8_t { Data, Command, Option, Subnegotiation, SubnegotiationIac };

    void Command(uint8_t byte, ReceivedBytes& data);
    void Verb(uint8_t option, std::string& replies);
    void Data(uint8_t byte, ReceivedBytes& data);
    void Subnegotiated();
    bool Refused(uint8_t option) const { return him_[option] == OptionState::No; }

    Parse parse_ = Parse::Data;
    uint8_t verb_ = 0;             // WILL, WONT, DO or DONT awaiting its option byte
    bool afterCr_ = false;         // the client's last data byte was CR (not binary)
    bool answered_ = false;
    std::string subnegotiation_;   // the option and parameters of the one being read
    std::string terminalType_;
    WindowSize window_;
    bool gotWindow_ = false;
    std::array<OptionState, 256> us_{};   // options we perform
    std::array<OptionState, 256> him_{};  // options the client performs
};

}  // namespace host::line
