#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "host/line/CharacterCodec.h"
#include "host/line/ReceivedByte.h"

// utf8=auto: at connect the caller's terminal is sent a two-byte UTF-8
// character and a cursor-position request (ESC[6n, ECMA-48 DSR), then an
// erase of that line: the terminal answers with the column it stood at when
// it read the request, so the glyphs go at once. A UTF-8 terminal moves one
// column, a CP437 one two; no answer within the patience means CP437. The
// answer is taken out of what the caller sends, and one that comes late
// still is for a while after, and still sets the character set from then
// on. No system calls.
namespace host::line {

inline constexpr uint64_t kProbePatienceUs = 400'000;
// How long after the patience a late answer is still looked for in the keys.
inline constexpr uint64_t kLateAnswerUs = 10'000'000;
// Meanwhile the start of a possible answer (an ESC, an ESC [ 1 ;) waits this
// long for the rest before it goes on as the caller's keys.
inline constexpr uint64_t kHalfAnswerUs = 100'000;

class CharsetProbe {
public:
    // What goes to the caller first; the patience runs from NOWUS.
    std::string Start(uint64_t nowUs);
    // The caller's bytes: the answer is taken out, the rest put in KEPT.
    void Receive(const ReceivedBytes& bytes, uint64_t nowUs, ReceivedBytes& kept);
    // The time passed: past the patience CP437, past a half answer's wait its
    // bytes go back to KEPT.
    void AdvanceTo(uint64_t nowUs, ReceivedBytes& kept);
    // Told otherwise (the terminal type named the set): it stays, and the
    // answer, when it comes, is only taken out.
    void Decide(Charset charset, uint64_t nowUs);
    // The set found, or CP437 once the patience is over; a late answer may change it.
    std::optional<Charset> Found() const { return found_; }
    // Still taking an answer out of the keys.
    bool Watching() const { return watching_; }
    uint64_t DeadlineUs() const;

private:
    enum class Parse : uint8_t { Idle, Escape, Bracket, Row, Column };

    void Take(ReceivedByte received, uint64_t nowUs, ReceivedBytes& kept);
    void Answered(Charset charset);
    void GiveBack(ReceivedBytes& kept);

    Parse parse_ = Parse::Idle;
    ReceivedBytes partial_;  // a possible answer so far
    uint64_t partialSinceUs_ = 0;
    int column_ = 0;
    uint64_t patienceUs_ = 0;  // when silence means CP437
    uint64_t watchUntilUs_ = 0;
    bool watching_ = false;
    bool decided_ = false;  // by the answer or by the caller's terminal type
    std::optional<Charset> found_;
};

}  // namespace host::line
