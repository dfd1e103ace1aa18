// Until the application exists: a small program of the stand-in PC that shows
// what the machine reports about itself.
#include <cstdio>

#include "pc/Run.h"
#include "pc/bios/BiosDataArea.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace {

void ShowMachine() {
    pc::Registers registers;
    registers.SetAh(0x30);
    pc::Intr(0x21, registers);
    std::printf("DOS %u.%02u\n", registers.al(), registers.ah());
    registers.SetAh(0x2A);
    pc::Intr(0x21, registers);
    std::printf("date %04u-%02u-%02u\n", registers.cx, registers.dh(), registers.dl());
    registers.SetAh(0x2C);
    pc::Intr(0x21, registers);
    std::printf("time %02u:%02u:%02u\n", registers.ch(), registers.cl(), registers.dh());
    std::printf("ticks %u\n", pc::PeekDword(pc::bda::At(pc::bda::kTickCount)));
}

}  // namespace

int main(int argc, char** argv) { return pc::Run(argc, argv, ShowMachine); }
