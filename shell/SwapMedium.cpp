#include "shell/SwapMedium.h"

#include <vector>

#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"
#include "shell/DosCall.h"
#include "shell/PspHandles.h"
#include "shell/ResidentPart.h"

namespace shell {
namespace {

constexpr uint8_t kEmsVector = 0x67;
constexpr uint16_t kEmsNameOffset = 0x000A;
constexpr char kEmsName[] = "EMMXXXX0";
constexpr uint8_t kEmsVersion3 = 0x30;  // BCD
constexpr uint32_t kEmsPageBytes = 0x4000;
constexpr uint16_t kEmsPageParagraphs = 0x400;
constexpr uint16_t kEmsUnmap = 0xFFFF;
constexpr uint8_t kMultiplex = 0x2F;
constexpr uint8_t kXmsPresent = 0x80;
constexpr uint16_t kXmsKbParagraphs = 64;
constexpr uint16_t kDiskChunk = 0x800;     // paragraphs: 32 KB
constexpr uint16_t kDiskLastChunk = 0x8FF;  // at most this many go in one last write
constexpr uint16_t kRemoteBit = 0x8000;
constexpr uint16_t kParagraph = 16;

// From the swap file's creation until just before its deletion the door holds
// a second open of it (reading, compatibility mode, not inherited), through
// the child's run when the file is otherwise closed: while the door lives DOS
// refuses any other program's delete of the file, so a file left by a door
// that was killed is told from one in use (RemoveLeftSwapFiles).
constexpr uint8_t kReadNotInherited = 0x80;
uint16_t presence = kClosedSwapFile;

bool HoldPresence(const std::string& name) {
    pc::Registers open;
    open.ax = uint16_t(0x3D00 | kReadNotInherited);
    open = DosWithText(open, name);
    if (open.Carry()) return false;
    presence = open.ax;
    return true;
}

// In the resident code the PSP's table is the child's, the door's own kept
// in the resident part (or in a table of the door's own elsewhere): the
// door's is put in place for the close, and the handle stays closed in it.
void CloseHiddenHandle(uint16_t psp, uint16_t handle) {
    pc::FarPtr countAt{psp, kPspHandleCount}, pointerAt{psp, kPspHandlePointer};
    uint16_t childsCount = pc::PeekWord(countAt);
    uint32_t childsPointer = pc::PeekDword(pointerAt);
    uint32_t doors = pc::PeekDword({psp, resident::kSavedHandlePointer});
    bool inPsp = doors == (uint32_t(psp) << 16 | kPspHandleTable);
    pc::FarPtr kept = inPsp ? pc::FarPtr{psp, uint16_t(resident::kSavedHandles + handle)}
                            : pc::FarPtr{uint16_t(doors >> 16), uint16_t(uint16_t(doors) + handle)};
    pc::FarPtr slot = inPsp ? pc::FarPtr{psp, uint16_t(kPspHandleTable + handle)} : kept;
    uint8_t childsEntry = pc::PeekByte(slot);
    pc::PokeWord(countAt, pc::PeekWord({psp, resident::kSavedHandleCount}));
    pc::PokeDword(pointerAt, doors);
    pc::PokeByte(slot, pc::PeekByte(kept));
    DosCallError(0x3E00, handle);
    if (inPsp) pc::PokeByte(slot, childsEntry);
    pc::PokeByte(kept, kClosed);
    pc::PokeWord(countAt, childsCount);
    pc::PokeDword(pointerAt, childsPointer);
}

void ReleasePresence(pc::FarPtr residentName) {
    if (presence == kClosedSwapFile) return;
    if (residentName.IsNull()) DosCallError(0x3E00, presence);
    else CloseHiddenHandle(residentName.segment, presence);
    presence = kClosedSwapFile;
}

pc::FarPtr Normalised(uint32_t linear) { return {uint16_t(linear >> 4), uint16_t(linear & 0xF)}; }

pc::Registers Ems(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    pc::Registers registers;
    registers.ax = ax;
    registers.bx = bx;
    registers.dx = dx;
    pc::Intr(kEmsVector, registers);
    return registers;
}

bool EmsPresent() {
    pc::FarPtr vector = pc::GetIntVec(kEmsVector);
    for (uint16_t i = 0; i < sizeof kEmsName - 1; ++i)
        if (pc::PeekByte({vector.segment, uint16_t(kEmsNameOffset + i)}) != uint8_t(kEmsName[i])) return false;
    return true;
}

bool OpenEms(uint32_t paragraphs, SwapControl& control) {
    if (!EmsPresent() || Ems(0x4000).ah() != 0 || Ems(0x4600).al() < kEmsVersion3) return false;
    pc::Registers frame = Ems(0x4100);
    if (frame.ah() != 0) return false;
    pc::Registers allocated = Ems(0x4300, uint16_t((paragraphs + kEmsPageParagraphs - 1) / kEmsPageParagraphs));
    if (allocated.ah() != 0) return false;
    control.emsFrame = frame.bx;
    control.swapHandle = allocated.dx;
    return true;
}

pc::Registers Xms(pc::FarPtr entry, pc::Registers registers) {
    pc::CallFar(entry, registers);
    return registers;
}

bool OpenXms(uint32_t paragraphs, SwapControl& control) {
    pc::Registers check;
    check.ax = 0x4300;
    pc::Intr(kMultiplex, check);
    if (check.al() != kXmsPresent) return false;
    pc::Registers entry;
    entry.ax = 0x4310;
    pc::Intr(kMultiplex, entry);
    control.xmsEntry = {entry.es, entry.bx};
    pc::Registers allocate;
    allocate.ax = 0x0900;
    allocate.dx = uint16_t((paragraphs + kXmsKbParagraphs - 1) / kXmsKbParagraphs);
    allocate = Xms(control.xmsEntry, allocate);
    if (allocate.ax != 1) return false;
    control.swapHandle = allocate.dx;
    return true;
}

void DeleteFile(const std::string& name) {
    pc::Registers registers;
    registers.ax = 0x4100;
    DosWithText(registers, name);
}

bool Remote(uint16_t handle) {
    pc::Registers answer;
    return DosCallError(0x440A, handle, 0, 0, &answer) == 0 && (answer.dx & kRemoteBit);
}

// Seek to the last byte of the image and write it, so a full disk is found
// before the door's memory is given up.
bool Preallocate(uint16_t handle, uint32_t paragraphs) {
    uint32_t last = paragraphs * kParagraph - 1;
    pc::Registers seek;
    if (DosCallError(0x4200, handle, uint16_t(last >> 16), uint16_t(last), &seek) ||
        (uint32_t(seek.dx) << 16 | seek.ax) != last)
        return false;
    pc::FarPtr byte = Scratch(ScratchArea::SecondName);
    pc::PokeByte(byte, 0);
    pc::Registers write;
    write.ax = 0x4000;
    write.bx = handle;
    write.cx = 1;
    write.ds = byte.segment;
    write.dx = byte.offset;
    write = Dos(write);
    if (write.Carry() || write.ax != 1) return false;
    return DosCallError(0x4200, handle, 0, 0) == 0;
}

bool OpenDisk(uint16_t flags, const std::string& name, uint32_t paragraphs, SwapControl& control) {
    pc::Registers create;
    create.ax = (flags & kSwapUniqueName) ? 0x5A00 : 0x3C00;
    create.cx = 0;
    create = DosWithText(create, name, ScratchArea::SecondName);
    if (create.Carry()) return false;
    uint16_t handle = create.ax;
    control.swapFileName = TextAt(Scratch(ScratchArea::SecondName), kSwapFileNameRoom - 1);
    control.swapHandle = handle;
    bool skip = (flags & kSwapNetworkCheck) && Remote(handle);
    // A swap file the door could not hold would look like a dead door's to the next door to start.
    if (HoldPresence(control.swapFileName) && (skip || Preallocate(handle, paragraphs))) return true;
    DosCallError(0x3E00, handle);
    ReleasePresence({});
    DeleteFile(control.swapFileName);
    return false;
}

}  // namespace

SwapMethod OpenMedium(uint16_t flags, const std::string& name, uint32_t paragraphs, SwapControl& control) {
    if ((flags & kSwapEms) && OpenEms(paragraphs, control)) return control.method = SwapMethod::Ems;
    if ((flags & kSwapXms) && OpenXms(paragraphs, control)) return control.method = SwapMethod::Xms;
    if ((flags & kSwapDisk) && OpenDisk(flags, name, paragraphs, control)) return control.method = SwapMethod::Disk;
    return control.method = SwapMethod::NoMedium;
}

void ReleaseMedium(SwapControl& control, pc::FarPtr residentName) {
    switch (control.method) {
    case SwapMethod::Ems: Ems(0x4500, 0, control.swapHandle); break;
    case SwapMethod::Xms: {
        pc::Registers free;
        free.ax = 0x0A00;
        free.dx = control.swapHandle;
        Xms(control.xmsEntry, free);
        break;
    }
    case SwapMethod::Disk:
        if (control.swapHandle != kClosedSwapFile) DosCallError(0x3E00, control.swapHandle);
        control.swapHandle = kClosedSwapFile;
        ReleasePresence(residentName);
        if (residentName.IsNull()) {
            DeleteFile(control.swapFileName);
        } else {
            pc::Registers remove;
            remove.ax = 0x4100;
            remove.ds = residentName.segment;
            remove.dx = residentName.offset;
            Dos(remove);
        }
        break;
    default: break;
    }
}

pc::FarPtr ResidentFileName(uint16_t psp) {
    return {psp, uint16_t(resident::kSwapControl + SwapControl::kFileNameOffset)};
}

SwapStream::SwapStream(SwapControl& control, uint16_t psp, Direction direction)
    : control_(control), psp_(psp), direction_(direction) {}

bool SwapStream::Begin() {
    if (control_.method != SwapMethod::Disk || direction_ == Direction::Out) return true;
    pc::Registers open;
    open.ax = 0x3D00;
    pc::FarPtr name = ResidentFileName(psp_);
    open.ds = name.segment;
    open.dx = name.offset;
    open = Dos(open);
    if (open.Carry()) return false;
    control_.swapHandle = open.ax;
    return true;
}

bool SwapStream::Transfer(uint16_t segment, uint16_t offset, uint32_t paragraphs) {
    uint32_t linear = (uint32_t(segment) << 4) + offset;
    uint32_t bytes = paragraphs * kParagraph;
    bool done = control_.method == SwapMethod::Ems   ? Ems(linear, bytes)
                : control_.method == SwapMethod::Xms ? Xms(linear, bytes)
                                                     : Disk(segment, offset, paragraphs);
    position_ += bytes;
    return done;
}

bool SwapStream::Ems(uint32_t linear, uint32_t bytes) {
    std::vector<uint8_t> buffer;
    uint32_t done = 0;
    while (done < bytes) {
        uint32_t at = position_ + done;
        uint32_t page = at / kEmsPageBytes;
        if (page != mappedPage_) {
            if (shell::Ems(0x4400, uint16_t(page), control_.swapHandle).ah() != 0) return false;
            mappedPage_ = page;
        }
        uint32_t inPage = at % kEmsPageBytes;
        uint32_t count = std::min(bytes - done, kEmsPageBytes - inPage);
        buffer.resize(count);
        pc::FarPtr frame{control_.emsFrame, uint16_t(inPage)};
        pc::FarPtr conventional = Normalised(linear + done);
        if (direction_ == Direction::Out) {
            pc::ReadBlock(conventional, buffer);
            pc::WriteBlock(frame, buffer);
        } else {
            pc::ReadBlock(frame, buffer);
            pc::WriteBlock(conventional, buffer);
        }
        done += count;
    }
    return true;
}

bool SwapStream::Xms(uint32_t linear, uint32_t bytes) {
    pc::FarPtr move{psp_, resident::kXmsMove};
    pc::FarPtr conventional = Normalised(linear);
    uint32_t real = uint32_t(conventional.segment) << 16 | conventional.offset;
    bool out = direction_ == Direction::Out;
    pc::PokeDword(move + 0x00, bytes);
    pc::PokeWord(move + 0x04, out ? 0 : control_.swapHandle);
    pc::PokeDword(move + 0x06, out ? real : position_);
    pc::PokeWord(move + 0x0A, out ? control_.swapHandle : 0);
    pc::PokeDword(move + 0x0C, out ? position_ : real);
    pc::Registers registers;
    registers.ax = 0x0B00;
    registers.ds = move.segment;
    registers.si = move.offset;
    return shell::Xms(control_.xmsEntry, registers).ax == 1;
}

bool SwapStream::Disk(uint16_t segment, uint16_t offset, uint32_t paragraphs) {
    uint32_t done = 0;
    while (done < paragraphs) {
        uint32_t left = paragraphs - done;
        uint16_t chunk = uint16_t(left <= kDiskLastChunk ? left : kDiskChunk);
        pc::Registers registers;
        registers.ax = direction_ == Direction::Out ? 0x4000 : 0x3F00;
        registers.bx = control_.swapHandle;
        registers.cx = uint16_t(chunk * kParagraph);
        registers.ds = uint16_t(segment + done);
        registers.dx = offset;
        registers = Dos(registers);
        if (registers.Carry() || registers.ax != uint16_t(chunk * kParagraph)) return false;
        done += chunk;
    }
    return true;
}

bool SwapStream::Finish() {
    if (control_.method == SwapMethod::Ems && direction_ == Direction::Out)
        return shell::Ems(0x4400, kEmsUnmap, control_.swapHandle).ah() == 0;
    if (control_.method != SwapMethod::Disk || direction_ == Direction::In) return true;
    uint16_t error = DosCallError(0x3E00, control_.swapHandle);
    control_.swapHandle = kClosedSwapFile;
    return error == 0;
}

}  // namespace shell
