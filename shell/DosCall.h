#pragma once
#include <cstdint>
#include <string>

#include "pc/machine/FarPtr.h"
#include "pc/machine/Registers.h"

// The DOS shell's own int 21h calls. Its texts and buffers sit in an area of
// its own in the door's data segment, apart from the run-time's transfer area.
namespace shell {

inline constexpr uint8_t kDosInterrupt = 0x21;

enum class ScratchArea : uint16_t {
    Name = 0x3000,        // a path handed to DOS, up to 128 bytes
    SecondName = 0x3080,  // a second path (5Ah writes its name here too)
    Directory = 0x3100,   // 47h's 64-byte answer
    FindBuffer = 0x3180,  // the disk transfer area of find-first
};

pc::FarPtr Scratch(ScratchArea area);
pc::Registers Dos(pc::Registers registers);
// A call with AX, BX, CX and DX: 0, or the DOS error when carry comes back set.
uint16_t DosCallError(uint16_t ax, uint16_t bx, uint16_t cx = 0, uint16_t dx = 0, pc::Registers* answer = nullptr);
// DS:DX at the text (zero-terminated) in the area.
pc::Registers DosWithText(pc::Registers registers, const std::string& text, ScratchArea area = ScratchArea::Name);
void PutText(pc::FarPtr at, const std::string& text);
std::string TextAt(pc::FarPtr at, size_t limit = 128);
uint16_t DosVersion();  // major * 100 + minor

// While it lives, find-first and find-next write to the shell's own buffer
// (ScratchArea::FindBuffer); the program's disk transfer area comes back after.
class OwnTransferArea {
public:
    OwnTransferArea();
    ~OwnTransferArea();
    OwnTransferArea(const OwnTransferArea&) = delete;
    OwnTransferArea& operator=(const OwnTransferArea&) = delete;
    pc::FarPtr Buffer() const { return Scratch(ScratchArea::FindBuffer); }

private:
    pc::FarPtr programs_;
};

}  // namespace shell
