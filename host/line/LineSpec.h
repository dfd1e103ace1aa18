#pragma once
#include <cstdint>
#include <string>

// A PC_COMn value taken apart: which host stream, and the options after commas.
namespace pc::line {

enum class LineKind { None, TelnetListen, TcpListen, TelnetFd, TcpFd, Stdio, Pty, Serial };

inline constexpr uint32_t kDefaultBaud = 38400;
inline constexpr const char* kDefaultListenHost = "127.0.0.1";

struct LineSpec {
    LineKind kind = LineKind::None;
    std::string host = kDefaultListenHost;  // listening kinds
    uint16_t port = 0;                      // listening kinds
    int descriptor = -1;                    // fd kinds
    std::string path;                       // pty link, serial device
    uint32_t baud = kDefaultBaud;           // what the UART's divisor is left at
    bool utf8 = false;
    bool pace = false;
    bool dtrIgnore = false;
};

struct LineSpecResult {
    bool ok = false;
    LineSpec spec;
    std::string error;  // what is wrong, without the setting's name
};

LineSpecResult ParseLineSpec(const std::string& text);
bool IsTelnet(LineKind kind);

}  // namespace pc::line
