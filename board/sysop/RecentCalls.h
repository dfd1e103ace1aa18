#pragma once
#include <cstddef>
#include <deque>
#include <optional>

#include "board/CallLog.h"

// The calls the board has logged since it started, the newest first, kept in
// memory for the sysop's page: the last thousand at most. A restart begins
// with none; the full record stays in the board's log (standard output or
// the journal).
namespace board::sysop {

inline constexpr size_t kCallsKept = 1000;

class RecentCalls {
public:
    explicit RecentCalls(size_t most = kCallsKept) : most_(most) {}
    void Add(const CallRecord& call);
    // Newest first.
    const std::deque<CallRecord>& Newest() const { return calls_; }

private:
    size_t most_;
    std::deque<CallRecord> calls_;
};

// The door's error level in a call's ending ("error level 3"); none for a
// door killed by a signal or a busy caller.
std::optional<int> ErrorLevelOf(const CallRecord& call);

}  // namespace board::sysop
