#include "door/core/HostFiles.h"

#include <string>

#include "door/core/CallerRecord.h"

namespace door {

bool ReadHostRecord(std::string_view, size_t, std::span<uint8_t>) { return false; }

void ReadConference(uint8_t n) {
    if (n > kLastConference) return;
    // Conferences 0 and 1 both live in the first record.
    size_t index = n >= 2 ? size_t(n - 1) : 0;
    ConferenceRecord record;
    std::string path = Caller().homeDir.Str() + "CONFER.CFG";
    if (!ReadHostRecord(path, index, record)) return;
    Caller().conferenceName = record.Get(conference::kName);
}

}  // namespace door
