#include "door/core/RunTimeError.h"

#include <array>
#include <utility>

#include "comm/Utilities.h"
#include "door/core/DoorOutput.h"

namespace door {
namespace {

constexpr char kRule = char(0xC4);
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kBlack = 0;

constexpr std::array<std::pair<uint8_t, const char*>, 37> kErrorTexts{{
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Bad file handle"},
    {12, "Bad file access code"},
    {15, "Bad drive number"},
    {16, "Can't remove current dir"},
    {17, "Can't rename across drives"},
    {100, "Disk read error, read past eof on Typed File"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Bad numeric format"},
    {150, "Disk is write-protected"},
    {151, "Unknown diskette unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown diskette type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check"},
    {202, "Stack overflow"},
    {203, "Heap overflow (Not enough memory to run)"},
    {204, "Bad pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Bad floating point operation"},
}};

}  // namespace

std::string ErrorClass(uint8_t number) {
    if (number >= 1 && number <= 99) return "DOS ERROR";
    if (number >= 100 && number <= 149) return "I/O ERROR";
    if (number >= 150 && number <= 199) return "CRITICAL ERROR";
    if (number >= 200 && number <= 249) return "FATAL ERROR";
    return "UNKNOWN ERROR";
}

std::string ErrorText(uint8_t number) {
    for (const auto& [code, text] : kErrorTexts)
        if (code == number) return text;
    return "Unkown.";
}

void ErrorLine(uint8_t number) {
    support::runtime::CodePosition position = support::runtime::ErrorPosition().value_or(support::runtime::CodePosition{});
    DoorWriteLine("  " + ErrorClass(number) + ": " + ErrorText(number) + " at " + comm::HexWord(position.segment) + ":" +
                  comm::HexWord(position.offset));
}

void ReportRunTimeError() {
    std::optional<support::runtime::CodePosition> position = support::runtime::ErrorPosition();
    if (!position) return;
    uint8_t number = support::runtime::ExitCode();
    DoorSetColours(kLightGrey, kBlack);
    DoorClearScreen();
    for (int i = 0; i < 3; ++i) DoorNewLine();
    DoorWriteLine("  * BRAViO has trapped a runtime error.");
    DoorNewLine();
    DoorWriteLine("  This is NOT a BRAViO error, BRAViO is just reporting the error so");
    DoorWriteLine("  you may inform the author of the error or take precautions not to");
    DoorWriteLine("  let an error in a door ruine your bbs.");
    DoorNewLine();
    DoorWriteLine("  " + std::string(7, kRule) + "[ ERROR INFORMATION ]" + std::string(37, kRule));
    ErrorLine(number);
    DoorWriteLine("  " + std::string(65, kRule));
    DoorNewLine();
    support::runtime::ClearRunTimeError();
    DoorNewLine();
}

}  // namespace door
