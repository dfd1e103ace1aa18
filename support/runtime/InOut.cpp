/*
 * Holds one process-wide I/O result and the file open mode; ReportIo stores a failure, and
 * IoResult hands it over once.
 */
#include "support/runtime/InOut.h"

#include "support/runtime/Termination.h"

namespace support::runtime {
namespace {

struct InOutState {
    uint16_t result = 0;
    uint8_t fileOpenMode = kDefaultFileOpenMode;
} inOut;

}  // namespace

uint16_t IoResult() {
    uint16_t result = inOut.result;
    inOut.result = 0;
    return result;
}

void ReportIo(uint16_t error, IoCheck check, const std::source_location& where) {
    if (error == 0) return;
    // Stored before the error is raised, so the result is already set when RunError takes over. A
    // newer failure replaces an unread one.
    inOut.result = error;
    if (check == IoCheck::Raise) RunError(uint8_t(error), where);
}

uint8_t FileOpenMode() { return inOut.fileOpenMode; }
void SetFileOpenMode(uint8_t mode) { inOut.fileOpenMode = mode; }
void ResetInOut() { inOut = InOutState{}; }

}  // namespace support::runtime
