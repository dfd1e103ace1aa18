#pragma once
#include <cstdint>
#include <source_location>

// The file layer's I/O result and how failures are checked. Every file operation
// takes an IoCheck: Raise (the default) turns a failure into a run-time error at
// once, at the caller's code position; Deferred leaves it in the I/O result for
// the caller to read with IoResult. The I/O result keeps the error of the last
// failed operation until it is read; reading clears it.
namespace support::runtime {

enum class IoCheck { Raise, Deferred };

// File layer errors beside DOS's own codes.
enum IoError : uint16_t {
    kDiskReadError = 100,
    kDiskWriteError = 101,
    kFileNotAssigned = 102,
    kFileNotOpen = 103,
    kFileNotOpenForInput = 104,
    kFileNotOpenForOutput = 105,
};

uint16_t IoResult();
// Records a failure (0 records nothing) and raises it when asked to.
void ReportIo(uint16_t error, IoCheck check, const std::source_location& where);

// The process-wide open mode for record-file opens: DOS access in bits 2-0,
// sharing in bits 6-4. Starts at 2 (read/write, compatibility).
inline constexpr uint8_t kDefaultFileOpenMode = 0x02;
uint8_t FileOpenMode();
void SetFileOpenMode(uint8_t mode);

void ResetInOut();

}  // namespace support::runtime
