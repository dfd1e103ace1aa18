#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/line/CharacterCodec.h"
#include "host/line/VtCarryOver.h"
#include "host/record/Asciicast.h"

// A call as the caller saw it, as an asciicast v2 file (PC_RECORD): the door's
// output carried over to a VT terminal in UTF-8, as a UTF-8 caller gets it, so
// `asciinema play` draws the sysop's picture; the caller's keys as input events
// when asked for (PC_RECORD_KEYS). Events are written as they come, a few
// milliseconds' worth at a time, so a door that dies keeps what was recorded.
namespace host::record {

enum class RecordKeys { No, Yes };

// PC_RECORD's file name: %n the node, %t the start time (YYYYMMDD-HHMMSS),
// %% a percent sign.
std::string RecordingPath(const std::string& pattern, unsigned node, int64_t localSeconds);

class SessionRecorder {
public:
    // Creates the file (owner only: it holds what callers typed) and writes
    // the header; nullptr and the reason when it cannot.
    static std::unique_ptr<SessionRecorder> Start(const std::string& path, RecordKeys keys, int rows,
                                                  uint64_t nowUs, std::string& error);
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // A byte of the door's output to the caller, CP437 and DOS ANSI.
    void Output(uint8_t byte, uint64_t nowUs);
    // A byte of the caller's as the door takes it, CP437.
    void Input(uint8_t byte, uint64_t nowUs);
    // Writes what is batched when it is old enough to go.
    void FlushDue(uint64_t nowUs);
    void Flush();

private:
    SessionRecorder(int descriptor, RecordKeys keys, uint64_t startUs);
    void Batch(EventKind kind, std::string_view utf8, uint64_t nowUs);

    int descriptor_;
    RecordKeys keys_;
    uint64_t startUs_;
    host::line::VtCarryOver carryOver_;
    host::line::CharacterCodec codec_;
    std::string carried_, encoded_;
    std::optional<EventKind> pendingKind_;  // of the batched event; none when nothing is batched
    uint64_t pendingSinceUs_ = 0;
    std::string pending_;      // UTF-8 of the batched event
};

}  // namespace host::record
