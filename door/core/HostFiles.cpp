#include "door/core/HostFiles.h"

#include <algorithm>
#include <string>
#include <vector>

#include "door/core/CallerRecord.h"
#include "support/runtime/InOut.h"
#include "support/runtime/RecordFile.h"
#include "support/share/ShareTextFile.h"

namespace door {
namespace {

using support::runtime::IoCheck;
using support::runtime::IoResult;

// Another node may hold the file for a moment; it is asked again at once.
bool OpenWithinAttempts(support::runtime::RecordFile& file, uint16_t recordSize) {
    for (int attempt = 0; attempt < kHostOpenAttempts; ++attempt) {
        support::runtime::Reset(file, recordSize, IoCheck::Deferred);
        if (IoResult() == 0) return true;
    }
    return false;
}

}  // namespace

bool ReadHostRecord(std::string_view path, size_t index, std::span<uint8_t> into) {
    support::share::SetShareMode(support::share::OthersMayRead::Yes, support::share::OthersMayWrite::No);
    support::runtime::RecordFile file;
    support::runtime::Assign(file, std::string(path));
    if (!OpenWithinAttempts(file, uint16_t(into.size()))) return false;
    std::vector<uint8_t> record(into.size());
    support::runtime::Seek(file, uint32_t(index), IoCheck::Deferred);
    bool whole = IoResult() == 0;
    if (whole) {
        support::runtime::Read(file, record, IoCheck::Deferred);
        whole = IoResult() == 0;
    }
    // The record is in hand; a close that fails afterwards costs nothing of it.
    support::runtime::Close(file, IoCheck::Deferred);
    IoResult();
    if (whole) std::copy(record.begin(), record.end(), into.begin());
    return whole;
}

void ReadConference(uint8_t n) {
    if (n > kLastConference) return;
    // Conferences 0 and 1 both live in the first record.
    size_t index = n >= 2 ? size_t(n - 1) : 0;
    ConferenceRecord record;
    std::string path = Caller().HomeDir.Str() + "CONFER.CFG";
    if (!ReadHostRecord(path, index, record)) return;
    Caller().ConferenceName = record.Get(conference::kName);
}

}  // namespace door
