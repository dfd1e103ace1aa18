#include "support/runtime/StandardError.h"

#include <cstdint>
#include <string>

#include "support/runtime/DosCalls.h"

namespace support::runtime {
namespace {

constexpr uint16_t kStandardError = 2;
// Function 4400h's device word: the console device is standard input and output.
constexpr uint16_t kConsoleInput = 0x0001, kConsoleOutput = 0x0002;

bool IsTheConsole(uint32_t device) {
    return (device & kCharacterDevice) && (device & (kConsoleInput | kConsoleOutput));
}

}  // namespace

void WriteLineToStandardErrorApart(std::string_view line) {
    DosAnswer device = DosDeviceInformation(kStandardError);
    if (device.error != 0 || IsTheConsole(device.value)) return;
    std::string text = std::string(line) + "\r\n";
    DosWrite(kStandardError, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace support::runtime
