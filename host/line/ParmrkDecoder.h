#pragma once
#include <cstdint>
#include <string_view>

#include "host/line/ReceivedByte.h"

// A serial device read with PARMRK (termios(3)): a byte received with a
// parity or framing error arrives as FFh 00h byte, a break as FFh 00h 00h, a
// data byte FFh as FFh FFh. The kernel does not tell parity from framing: a
// marked byte counts as a parity error while parity is checked, else as a
// framing error. No system calls; a mark split across reads is kept.
namespace host::line {

enum class ParityCheck { Off, On };

class ParmrkDecoder {
public:
    void SetParityCheck(ParityCheck check) { parity_ = check; }
    void Decode(std::string_view bytes, ReceivedBytes& out);

private:
    enum class Parse : uint8_t { Data, Mark, Marked };

    Parse parse_ = Parse::Data;
    ParityCheck parity_ = ParityCheck::Off;
};

}  // namespace host::line
