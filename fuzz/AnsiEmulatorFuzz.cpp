// libFuzzer target: the local ANSI emulator never crashes or draws outside
// video memory, and a stream split anywhere draws the same picture as whole.
#include <vector>

#include "fuzz/FuzzMachine.h"
#include "pc/devices/speaker/Speaker.h"
#include "pc/devices/video/Video.h"
#include "support/ansi/AnsiEmulator.h"
#include "support/console/Console.h"

namespace {

// Each drawing starts from the same machine: a bell's tones, which the speaker
// keeps for the machine's life, are forgotten with the screen.
std::vector<uint16_t> Draw(std::string_view first, std::string_view second) {
    pc::speaker::InstallSpeaker();
    support::console::ResetConsole();
    support::console::SetTextMode(3);
    support::ansi::AnsiEmulatorPowerOn();
    support::ansi::AnsiEmulatorWrite(first);
    support::ansi::AnsiEmulatorWrite(second);
    std::vector<uint16_t> cells;
    for (int row = 0; row < pc::video::Rows(); ++row)
        for (int column = 0; column < pc::video::Columns(); ++column) cells.push_back(pc::video::Cell(row, column));
    return cells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    fuzz::PowerOnOnce();
    std::string_view input = fuzz::AsText(bytes, size);
    size_t cut = size ? bytes[0] % (size + 1) : 0;
    if (Draw(input, {}) != Draw(input.substr(0, cut), input.substr(cut))) std::abort();
    return 0;
}
