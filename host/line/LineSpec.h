#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "host/line/CarrierRules.h"

// A PC_COMn value taken apart: which host stream, and the options after commas.
namespace host::line {

enum class LineKind { None, TelnetListen, TcpListen, TelnetFd, TcpFd, Stdio, Pty, Serial };
// What the caller's terminal speaks; Auto asks it at connect.
enum class CharsetChoice { Cp437, Utf8, Auto };
enum class Pacing { Unpaced, Paced };

inline constexpr uint32_t kDefaultBaud = 38400;
inline constexpr const char* kDefaultListenHost = "127.0.0.1";

struct LineSpec {
    LineKind kind = LineKind::None;
    std::string host = kDefaultListenHost;  // listening kinds
    uint16_t port = 0;                      // listening kinds; 0: any free port
    int descriptor = -1;                    // fd kinds
    std::string path;                       // pty link, serial device
    uint32_t baud = kDefaultBaud;           // what the UART's divisor is left at
    CharsetChoice charset = CharsetChoice::Cp437;
    Pacing pacing = Pacing::Unpaced;
    DtrRule dtr = DtrRule::HangsUp;
    bool operator==(const LineSpec&) const = default;
};

struct LineSpecResult {
    bool ok = false;
    LineSpec spec;
    std::string error;  // what is wrong, without the setting's name
};

// One option after the commas: its form as written ("baud=N"), and what it means.
struct LineOption {
    const char* form;
    const char* meaning;
    // Applies the text after the option's name (after '=' for a valued one); an error or "".
    std::string (*apply)(const std::string& value, LineSpec& spec);
};
std::span<const LineOption> LineOptions();

LineSpecResult ParseLineSpec(const std::string& text);
bool IsTelnet(LineKind kind);

}  // namespace host::line
