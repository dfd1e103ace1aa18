#include "pc/dos/ConsoleDevice.h"

#include <algorithm>
#include <string>

#include "pc/dos/Files.h"
#include "pc/machine/Machine.h"

namespace pc::dos {
namespace {

constexpr uint8_t kVideoVector = 0x10, kKeyboardVector = 0x16;
constexpr uint8_t kTeletype = 0x0E, kReadKey = 0x00;
constexpr uint8_t kBell = 0x07, kBackspace = 0x08, kCarriageReturn = 0x0D, kLineFeed = 0x0A;
// DOS's line buffer holds 128 characters with the CR; a full line beeps.
constexpr size_t kMaxLine = 127;

std::string waiting;  // the rest of the last line read, not yet handed out

void Teletype(uint8_t character) {
    Registers registers;
    registers.SetAh(kTeletype);
    registers.SetAl(character);
    Intr(kVideoVector, registers);
}

uint8_t ReadCharacter() {
    Registers registers;
    registers.SetAh(kReadKey);
    Intr(kKeyboardVector, registers);
    return registers.al();
}

void ReadLine() {
    std::string line;
    for (;;) {
        uint8_t character = ReadCharacter();
        if (character == 0) continue;  // extended keys have no place in a line
        if (character == kCarriageReturn) break;
        if (character == kBackspace) {
            if (line.empty()) continue;
            line.pop_back();
            for (uint8_t erase : {kBackspace, uint8_t(' '), kBackspace}) Teletype(erase);
            continue;
        }
        if (line.size() >= kMaxLine) {
            Teletype(kBell);
            continue;
        }
        line += char(character);
        Teletype(character);
    }
    Teletype(kCarriageReturn);
    Teletype(kLineFeed);
    waiting = line + "\r\n";
}

}  // namespace

void UseBiosConsole() {
    waiting.clear();
    SetConsoleDevice(ReadConsoleLine, WriteConsoleTeletype);
}

size_t ReadConsoleLine(std::span<uint8_t> into) {
    if (into.empty()) return 0;
    if (waiting.empty()) ReadLine();
    size_t count = std::min(into.size(), waiting.size());
    std::copy_n(waiting.begin(), count, into.begin());
    waiting.erase(0, count);
    return count;
}

void WriteConsoleTeletype(std::span<const uint8_t> from) {
    for (uint8_t character : from) Teletype(character);
}

}  // namespace pc::dos
