#include "support/ansi/LocalVideo.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "pc/bios/BiosDataArea.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"
#include "support/ansi/AnsiEmulator.h"
#include "support/console/Console.h"
#include "support/runtime/DosCalls.h"

namespace support::ansi {
namespace {

constexpr uint8_t kVideoVector = 0x10;
constexpr uint8_t kSetCursorShape = 0x01;
constexpr uint8_t kSetCursorPosition = 0x02;
constexpr uint8_t kCursorHiddenBit = 0x20;  // start line bit 5: no cursor at all


constexpr uint8_t kRightShift = 0x01;
constexpr uint8_t kLeftShift = 0x02;

struct CursorLines {
    char letter;
    uint8_t start;
    uint8_t end;
};
constexpr std::array<CursorLines, 4> kCursorLines = {{
    {'B', 0, 7},
    {'U', 6, 7},
    {'H', 4, 7},
    {'N', kCursorHiddenBit, 0},
}};

struct LocalVideoState {
    char cursorShape = 'U';  // the last visible shape, in the case it was given
} video;

void CallVideo(uint8_t function, pc::Registers& registers) {
    registers.SetAh(function);
    pc::Intr(kVideoVector, registers);
}

}  // namespace

void ResetLocalVideo() {
    video = LocalVideoState{};
    AnsiEmulatorPowerOn();
}

void SetCursorShape(char letter) {
    char upper = char(std::toupper(static_cast<unsigned char>(letter)));
    auto lines = std::find_if(kCursorLines.begin(), kCursorLines.end(),
                              [upper](const CursorLines& entry) { return entry.letter == upper; });
    if (lines == kCursorLines.end()) return;
    pc::Registers registers;
    registers.SetCh(lines->start);
    registers.SetCl(lines->end);
    CallVideo(kSetCursorShape, registers);
    if (upper != 'N') video.cursorShape = letter;
}

void HideCursor() { SetCursorShape('N'); }

void ShowCursor() { SetCursorShape(video.cursorShape); }

char RememberedCursorShape() { return video.cursorShape; }

void SetHardwareCursor(int column, int row) {
    pc::Registers registers;
    registers.SetBh(0);
    registers.SetDh(uint8_t(row - 1));
    registers.SetDl(uint8_t(column - 1));
    CallVideo(kSetCursorPosition, registers);
}

void LocalClearScreen() { console::ClearWindow(); }

void LocalBell() {
    console::ToneOn(400);
    console::Delay(150);
    console::ToneOn(300);
    console::Delay(100);
    console::ToneOff();
}

bool ShiftHeld() {
    return (pc::PeekByte(pc::bda::At(pc::bda::kShiftFlags)) & (kRightShift | kLeftShift)) != 0;
}

}  // namespace support::ansi
