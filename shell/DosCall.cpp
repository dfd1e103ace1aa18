#include "shell/DosCall.h"

#include "pc/dos/Dos.h"
#include "pc/dos/Loader.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace shell {

pc::FarPtr Scratch(ScratchArea area) { return {pc::dos::LoadedImage().data, uint16_t(area)}; }

pc::Registers Dos(pc::Registers registers) {
    pc::Intr(kDosInterrupt, registers);
    return registers;
}

uint16_t DosCallError(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, pc::Registers* answer) {
    pc::Registers registers;
    registers.ax = ax;
    registers.bx = bx;
    registers.cx = cx;
    registers.dx = dx;
    registers = Dos(registers);
    if (answer) *answer = registers;
    return registers.Carry() ? registers.ax : 0;
}

void PutText(pc::FarPtr at, const std::string& text) {
    for (size_t i = 0; i <= text.size(); ++i) pc::PokeByte(at + uint16_t(i), i < text.size() ? uint8_t(text[i]) : 0);
}

std::string TextAt(pc::FarPtr at, size_t limit) { return pc::dos::ReadAsciiz(at, limit); }

pc::Registers DosWithText(pc::Registers registers, const std::string& text, ScratchArea area) {
    pc::FarPtr at = Scratch(area);
    PutText(at, text);
    registers.ds = at.segment;
    registers.dx = at.offset;
    return Dos(registers);
}

uint16_t DosVersion() {
    pc::Registers registers;
    registers.ax = 0x3000;
    registers = Dos(registers);
    return uint16_t(registers.al() * 100 + registers.ah());
}

namespace {

void SetTransferArea(pc::FarPtr at) {
    pc::Registers set;
    set.ax = 0x1A00;
    set.ds = at.segment;
    set.dx = at.offset;
    Dos(set);
}

}  // namespace

OwnTransferArea::OwnTransferArea() {
    pc::Registers get;
    get.ax = 0x2F00;
    get = Dos(get);
    programs_ = {get.es, get.bx};
    SetTransferArea(Buffer());
}

OwnTransferArea::~OwnTransferArea() { SetTransferArea(programs_); }

}  // namespace shell
