/*
 * Runs the child from the door's PSP segment and brings the door's memory back afterwards.
 * ResidentCode gives up memory, starts the child, undoes the redirection and then calls SwapIn
 * through its far address; AX from that call tells whether the image is back. The two share no
 * variables: both read their settings from fixed offsets in the PSP segment, which must be filled
 * in beforehand. Without a swap method the door's memory is left alone.
 */
#include "shell/ResidentCode.h"

#include <cstdlib>
#include <vector>

#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"
#include "shell/DosCall.h"
#include "shell/MemoryBlocks.h"
#include "shell/ResidentPart.h"
#include "shell/SwapControl.h"
#include "shell/SwapMedium.h"

namespace shell {
namespace {

constexpr uint8_t kCannotContinue = 0xFF;
constexpr uint16_t kPspEnvironment = 0x2C;

bool Swapping(SwapMethod method) {
    return method == SwapMethod::Ems || method == SwapMethod::Xms || method == SwapMethod::Disk;
}

uint16_t Resize(uint16_t psp, uint16_t paragraphs) {
    pc::Registers registers;
    registers.ax = 0x4A00;
    registers.es = psp;
    registers.bx = paragraphs;
    registers = Dos(registers);
    // Returns the DOS error code, or 0 for success, so that a caller can test it as a condition.
    return registers.Carry() ? registers.ax : 0;
}

// The door cannot come back: the process ends here, through DOS.
[[noreturn]] void Abandon() {
    pc::Registers registers;
    registers.ax = uint16_t(0x4C00 | kCannotContinue);
    Dos(registers);
    std::abort();  // 4Ch does not return
}

void CopyEnvironment(uint16_t psp) {
    uint16_t length = pc::PeekWord({psp, resident::kEnvironmentLength});
    if (length == 0) return;
    // The doubleword holds a far pointer, with the offset in the low word and the segment in the
    // high word.
    uint32_t source = pc::PeekDword({psp, resident::kEnvironmentSource});
    std::vector<uint8_t> block(length);
    pc::ReadBlock({uint16_t(source >> 16), uint16_t(source)}, block);
    pc::WriteBlock({uint16_t(psp + kResidentParagraphs), 0}, block);
}

void FreeDoorBlocks(uint16_t psp, const SwapControl& control) {
    if (control.extraBlocks == 0) return;
    uint16_t at = control.firstBlock;
    for (uint16_t block; (block = NextOwnedBlock(at, psp, control.ownBlock, control.keptEnvironment)) != 0;) {
        // The successor is worked out while the header is still the door's, before 49h releases
        // the block.
        at = ReadHeader(block).Next();
        // The PSP must not go on naming an environment that is about to be freed. SwapInBlocks
        // sets the word again when the block is back.
        if (block == control.environmentBlock) pc::PokeWord({psp, kPspEnvironment}, 0);
        pc::Registers registers;
        registers.ax = 0x4900;
        // 49h wants the segment of the data, one paragraph above the header.
        registers.es = uint16_t(block + 1);
        Dos(registers);
        // After the last block `at` points past the chain, where there is no header to read.
        if (ReadHeader(block).Last()) break;
    }
}

void Execute(uint16_t psp) {
    pc::Registers registers;
    registers.ax = 0x4B00;
    registers.ds = psp;
    registers.dx = resident::kProgramName;
    registers.es = psp;
    registers.bx = resident::kExecBlock;
    registers = Dos(registers);
    // AX is an error code only if the flags show carry, so both are kept.
    pc::PokeWord({psp, resident::kExecResult}, registers.ax);
    pc::PokeWord({psp, resident::kExecFlags}, registers.flags);
}

// The duplicates go back into their handles, and each redirected standard
// handle is forced back onto its duplicate, which is then closed.
void UndoRedirection(uint16_t psp) {
    for (uint16_t stream = 0; stream < 3; ++stream) {
        pc::FarPtr kept{psp, uint16_t(resident::kDuplicates + stream * 2)};
        uint8_t handle = pc::PeekByte(kept);
        if (handle == resident::kNoDuplicate) continue;
        // The handle table at PSP:18h has one byte per handle, and the handle must be open again
        // before 46h can use it. For stream 1 kept in handle 5, the byte at 1Dh is restored, 46h
        // points handle 1 at handle 5's file, and 3Eh closes 5.
        pc::PokeByte({psp, uint16_t(0x18 + handle)}, pc::PeekByte(kept + 1));
        pc::Registers force;
        force.ax = 0x4600;
        force.bx = handle;
        force.cx = stream;
        Dos(force);
        pc::Registers close;
        close.ax = 0x3E00;
        close.bx = handle;
        Dos(close);
    }
}

// The first walk starts at the chain's first header, not at the first block's
// old one: the child may have used and freed the memory there, so that no
// header is left at that address.
bool SwapInBlocks(uint16_t psp, SwapControl& control, SwapStream& stream) {
    BlockDescriptor current = BlockDescriptor::Load({psp, resident::kDescriptor});
    // The first block needs no RecreateBlock: its descriptor is already in place, and ResidentCode
    // resizes the door's own block before calling the swap-in.
    if (!stream.Transfer(current.header, current.offset, current.paragraphs)) return false;
    uint16_t walkFrom = FirstHeader(control.ownBlock);
    while (current.following) {
        // Each further block is preceded in the stream by its descriptor, which overwrites the one
        // before. The transfers are sequential and cannot be reordered.
        if (!stream.Transfer(psp, resident::kDescriptor, 1)) return false;
        current = BlockDescriptor::Load({psp, resident::kDescriptor});
        // The header must exist before the contents are loaded, so that the memory written to is
        // known to be free.
        if (!RecreateBlock(walkFrom, current.header, current.size)) return false;
        if (!stream.Transfer(current.header, current.offset, current.paragraphs)) return false;
        if (current.header == control.environmentBlock)
            pc::PokeWord({psp, kPspEnvironment}, uint16_t(current.header + 1));
        // RecreateBlock walks only upwards, so this shortcut relies on the blocks coming in order
        // of rising address.
        walkFrom = current.header;
    }
    return true;
}

// The medium's swap-in: AX 1 when the image is back, 0 when it is lost.
void SwapIn(pc::Registers& registers) {
    uint16_t psp = registers.ds;
    SwapControl control = SwapControl::Load({psp, resident::kSwapControl});
    SwapStream stream(control, psp, Direction::In);
    bool back = stream.Begin() && SwapInBlocks(psp, control, stream);
    // The medium is released whether or not the image came back, and only after the last transfer
    // from it.
    ReleaseMedium(control, ResidentFileName(psp));
    registers.ax = back ? 1 : 0;
}

void ResidentCode(pc::Registers& registers) {
    uint16_t psp = registers.ds;
    SwapControl control = SwapControl::Load({psp, resident::kSwapControl});
    bool swapping = Swapping(control.method);
    if (swapping) {
        // The copy comes first because its source may lie in memory that the next two steps give
        // up.
        CopyEnvironment(psp);
        Resize(psp, pc::PeekWord({psp, resident::kNewOwnSize}));
        FreeDoorBlocks(psp, control);
    }
    Execute(psp);
    UndoRedirection(psp);
    if (!swapping) return;
    // The own block needs its old size before the image is read into it. If DOS refuses, there is
    // no room for the door and the process ends.
    if (Resize(psp, pc::PeekWord({psp, resident::kOldOwnSize}))) Abandon();
    pc::Registers swapIn;
    swapIn.ds = psp;
    pc::CallFar({psp, resident::kSwapInCode}, swapIn);
    // After a failed swap-in the door's memory may be only partly restored, so control must not
    // return to it.
    if (swapIn.ax != 1) Abandon();
}

void BareReturn(pc::Registers&) {}

}  // namespace

// ResidentCode and SwapIn both take the PSP from DS, so a caller of either entry has to load DS
// with the same psp as given here.
void InstallResidentCode(uint16_t psp) {
    pc::RegisterNativeHandler({psp, resident::kResidentCode}, ResidentCode);
    pc::RegisterNativeHandler({psp, resident::kSwapInCode}, SwapIn);
    pc::RegisterNativeHandler({psp, resident::kBareReturn}, BareReturn);
}

}  // namespace shell
