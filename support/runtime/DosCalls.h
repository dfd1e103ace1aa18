#pragma once
#include <cstdint>
#include <span>
#include <string>

// The run-time's DOS calls. Names and data pass through a transfer area at the
// start of the program's data segment, as a real run-time's buffers sit in PC memory.
namespace support::runtime {

struct DosAnswer {
    uint16_t error = 0;  // a DOS error code, 0 on success
    uint32_t value = 0;  // the handle, the count, the position or the device word
};

inline constexpr uint8_t kDosSeekStart = 0, kDosSeekCurrent = 1, kDosSeekEnd = 2;
inline constexpr uint16_t kCharacterDevice = 0x0080;

// An empty name (one too long to keep) is refused with "path not found".
DosAnswer DosOpen(const std::string& name, uint8_t openMode);
DosAnswer DosCreate(const std::string& name);
// Function 5Bh: creates the file only when there is none (error 80 otherwise), so
// it can never empty a file another process has just written.
DosAnswer DosCreateNew(const std::string& name);
// An empty file made with 5Bh and closed again, unless one exists: 0 either way.
uint16_t DosCreateIfMissing(const std::string& name);
// Function 41h: the file's directory entry removed.
uint16_t DosDelete(const std::string& name);
// Function 43h, subfunction 0: the entry's attribute bits as the value.
DosAnswer DosGetAttributes(const std::string& name);
// True for an existing file; false for a directory, a volume label or nothing.
// The path is cut at 79 characters, as a DOS path string holds.
bool FileExists(const std::string& path);
uint16_t DosClose(uint16_t handle);
DosAnswer DosRead(uint16_t handle, std::span<uint8_t> into);
DosAnswer DosWrite(uint16_t handle, std::span<const uint8_t> from);
DosAnswer DosSeek(uint16_t handle, int32_t offset, uint8_t origin);
// Sets the file's length to its current position.
uint16_t DosTruncateHere(uint16_t handle);
DosAnswer DosDeviceInformation(uint16_t handle);
// Function 68h: what was written through the handle is on the disk.
uint16_t DosCommit(uint16_t handle);

// Functions 2Ah and 2Ch: the PC's local date and time.
struct DosClock {
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
DosClock DosNow();

// The most one DosRead or DosWrite moves in a single DOS call.
inline constexpr size_t kDosTransferSize = 0x1000;

}  // namespace support::runtime
