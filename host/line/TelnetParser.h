#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The telnet side of a line: option negotiation and the data stream's
// escapes. A pure state machine: bytes in, data and replies out, state kept
// across reads.
namespace pc::line {

inline constexpr uint8_t kIac = 0xFF;
inline constexpr uint8_t kDont = 0xFE;
inline constexpr uint8_t kDo = 0xFD;
inline constexpr uint8_t kWont = 0xFC;
inline constexpr uint8_t kWill = 0xFB;
inline constexpr uint8_t kSb = 0xFA;
inline constexpr uint8_t kSe = 0xF0;

inline constexpr uint8_t kOptionBinary = 0;
inline constexpr uint8_t kOptionEcho = 1;
inline constexpr uint8_t kOptionSuppressGoAhead = 3;

// One side of one option (RFC 1143's states, without the queue bit).
enum class OptionState : uint8_t { No, Yes, WantYes, WantNo };

struct TelnetState {
    enum class Parse : uint8_t { Data, Command, Option, Subnegotiation, SubnegotiationIac };
    Parse parse = Parse::Data;
    uint8_t verb = 0;               // WILL, WONT, DO or DONT awaiting its option byte
    bool afterCr = false;           // the client's last data byte was CR (not binary)
    std::array<OptionState, 256> us{};   // options we perform
    std::array<OptionState, 256> him{};  // options the client performs
};

// What we ask for at connect: WILL ECHO, WILL SGA, DO SGA, WILL BINARY, DO BINARY.
std::string TelnetGreeting(TelnetState& state);
// Decodes bytes from the client: data for the program, replies for the client.
void TelnetReceive(TelnetState& state, std::string_view bytes, std::string& data, std::string& replies);
// Escapes data for the client: FFh doubled.
std::string TelnetEscape(std::string_view data);
bool ClientBinary(const TelnetState& state);

}  // namespace pc::line
