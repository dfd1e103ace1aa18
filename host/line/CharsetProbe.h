#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "host/line/CharacterCodec.h"
#include "host/line/ReceivedByte.h"

// utf8=auto: at connect the caller's terminal is sent a two-byte UTF-8
// character and a cursor-position request (ESC[6n, ECMA-48 DSR). A UTF-8
// terminal moves one column, a CP437 one two; no answer in time means CP437.
// The answer is taken out of what the caller sends. No system calls.
namespace host::line {

inline constexpr uint64_t kProbePatienceUs = 1'000'000;

class CharsetProbe {
public:
    // What goes to the caller first; the deadline runs from NOWUS.
    std::string Start(uint64_t nowUs);
    // The caller's bytes while the probe waits: the answer is taken out, the
    // rest kept in KEPT.
    void Receive(const ReceivedBytes& bytes, ReceivedBytes& kept);
    // Past the deadline: CP437, and a half-read answer goes back to KEPT.
    void AdvanceTo(uint64_t nowUs, ReceivedBytes& kept);
    std::optional<Charset> Found() const { return found_; }
    uint64_t DeadlineUs() const { return found_ ? UINT64_MAX : deadlineUs_; }
    // What takes the probe's glyphs off the caller's screen.
    static std::string Erase();

private:
    enum class Parse : uint8_t { Idle, Escape, Bracket, Row, Column };

    void Take(ReceivedByte received, ReceivedBytes& kept);
    void GiveBack(ReceivedBytes& kept);

    Parse parse_ = Parse::Idle;
    ReceivedBytes partial_;  // a possible answer so far
    int column_ = 0;
    uint64_t deadlineUs_ = 0;
    std::optional<Charset> found_;
};

}  // namespace host::line
