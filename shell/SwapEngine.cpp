#include "shell/SwapEngine.h"

#include <array>

#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"
#include "shell/DosCall.h"
#include "shell/MemoryBlocks.h"
#include "shell/ResidentCode.h"
#include "shell/PspHandles.h"
#include "shell/ResidentPart.h"
#include "shell/ShellCode.h"
#include "shell/SwapMedium.h"

namespace shell {
namespace {

constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint16_t kStandardHandles = 5;
constexpr uint16_t kRedirectedStreams = 3;
constexpr uint8_t kDivideErrorVector = 0x00;
constexpr uint16_t kTailLimit = 126;
constexpr uint16_t kProgramNameLimit = 81;
constexpr uint8_t kSkipLeadingSeparators = 0x01;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint16_t kDos330 = 330;
constexpr uint16_t kParagraph = 16;

constexpr uint16_t kResultImpossible = 0x0102;
constexpr uint16_t kResultBlockMissing = 0x0501;
constexpr uint16_t kResultWriteFailed = 0x0502;
constexpr uint16_t kResultRedirection = 0x0600;
constexpr uint16_t kResultExecRefused = 0x0300;

uint16_t CurrentPsp() {
    pc::Registers registers;
    registers.ax = 0x6200;
    return Dos(registers).bx;
}

bool Swapping(const SwapControl& control) {
    return control.method == SwapMethod::Ems || control.method == SwapMethod::Xms ||
           control.method == SwapMethod::Disk;
}

// What the door keeps of its resident part while it builds it.
struct DoorSide {
    uint16_t psp = 0;
    std::array<uint8_t, resident::kSavedLength> savedArea{};
};

void SaveArea(DoorSide& door) { pc::ReadBlock({door.psp, resident::kSavedStart}, door.savedArea); }
void RestoreArea(const DoorSide& door) { pc::WriteBlock({door.psp, resident::kSavedStart}, door.savedArea); }

uint16_t SwapOut(SwapControl& control, uint16_t psp) {
    BlockHeader own = ReadHeader(control.ownBlock);
    BlockDescriptor current{own.segment, own.size, kOwnBlockOffset, uint16_t(own.size - kResidentParagraphs),
                            control.extraBlocks};
    SwapStream stream(control, psp, Direction::Out);
    uint16_t walkFrom = control.firstBlock;
    while (true) {
        BlockDescriptor next;
        if (current.following) {
            uint16_t found = walkFrom ? NextOwnedBlock(walkFrom, psp, control.ownBlock, control.keptEnvironment) : 0;
            if (!found) return kResultBlockMissing;
            BlockHeader header = ReadHeader(found);
            next = {found, header.size, 0, uint16_t(header.size + 1), uint16_t(current.following - 1)};
            walkFrom = header.Last() ? 0 : header.Next();
        }
        if (!stream.Transfer(current.header, current.offset, current.paragraphs)) return kResultWriteFailed;
        if (!current.following) break;
        next.Store({psp, resident::kDescriptor});
        if (!stream.Transfer(psp, resident::kDescriptor, 1)) return kResultWriteFailed;
        current = next;
    }
    return stream.Finish() ? 0 : kResultWriteFailed;
}

void SaveHandleTable(uint16_t psp, bool dos330) {
    for (uint16_t i = 0; i < kHandles; ++i)
        pc::PokeByte({psp, uint16_t(resident::kSavedHandles + i)}, pc::PeekByte({psp, uint16_t(kPspHandleTable + i)}));
    pc::PokeWord({psp, resident::kSavedHandleCount}, pc::PeekWord({psp, kPspHandleCount}));
    uint32_t pointer = pc::PeekDword({psp, kPspHandlePointer});
    pc::PokeDword({psp, resident::kSavedHandlePointer}, pointer);
    pc::PokeWord({psp, kPspHandleCount}, kHandles);
    uint32_t own = uint32_t(psp) << 16 | kPspHandleTable;
    if (dos330 && pointer != own) {
        // The door enlarged its table: the child gets the standard handles from it.
        for (uint16_t i = 0; i < kStandardHandles; ++i)
            pc::PokeByte({psp, uint16_t(kPspHandleTable + i)},
                         pc::PeekByte({uint16_t(pointer >> 16), uint16_t(uint16_t(pointer) + i)}));
        pc::PokeDword({psp, kPspHandlePointer}, own);
    }
    for (uint16_t i = kStandardHandles; i < kHandles; ++i) pc::PokeByte({psp, uint16_t(kPspHandleTable + i)}, kClosed);
}

void RestoreHandleTable(uint16_t psp) {
    for (uint16_t i = 0; i < kHandles; ++i)
        pc::PokeByte({psp, uint16_t(kPspHandleTable + i)}, pc::PeekByte({psp, uint16_t(resident::kSavedHandles + i)}));
    pc::PokeWord({psp, kPspHandleCount}, pc::PeekWord({psp, resident::kSavedHandleCount}));
    pc::PokeDword({psp, kPspHandlePointer}, pc::PeekDword({psp, resident::kSavedHandlePointer}));
}

// Opens the file a stream is redirected to; a DOS error, or 0 with the handle.
// A file that fails after it opened is closed again.
uint16_t OpenRedirection(Stream stream, const std::string& name, uint16_t& handle) {
    pc::Registers registers;
    if (stream == Stream::Input) {
        registers.ax = 0x3D00;
        registers = DosWithText(registers, name);
    } else if (name[0] == '>') {
        registers.ax = 0x3D02;
        registers = DosWithText(registers, name.substr(1));
        if (!registers.Carry()) {
            handle = registers.ax;
            if (uint16_t error = DosCallError(0x4202, handle)) {
                DosCallError(0x3E00, handle);
                return error;
            }
            return 0;
        }
        registers = pc::Registers{};
        registers.ax = 0x3C00;
        registers = DosWithText(registers, name.substr(1));
    } else {
        registers.ax = 0x3C00;
        registers = DosWithText(registers, name);
    }
    if (registers.Carry()) return registers.ax;
    handle = registers.ax;
    return 0;
}

uint16_t Redirect(uint16_t psp, const Redirection& redirection) {
    for (uint16_t stream = 0; stream < kRedirectedStreams; ++stream)
        pc::PokeByte({psp, uint16_t(resident::kDuplicates + stream * 2)}, resident::kNoDuplicate);
    for (uint16_t stream = 0; stream < kRedirectedStreams; ++stream) {
        const std::string& name = redirection[stream];
        if (name.empty()) continue;
        uint16_t file = 0;
        if (uint16_t error = OpenRedirection(Stream(stream), name, file)) return error;
        pc::Registers duplicate;
        if (uint16_t error = DosCallError(0x4500, stream, 0, 0, &duplicate)) {
            DosCallError(0x3E00, file);
            return error;
        }
        pc::PokeByte({psp, uint16_t(resident::kDuplicates + stream * 2)}, uint8_t(duplicate.ax));
        uint16_t error = DosCallError(0x4600, file, stream);
        DosCallError(0x3E00, file);
        if (error) return error;
    }
    return 0;
}

// A failed redirection: the standard handles back onto their duplicates.
void UndoRedirect(uint16_t psp) {
    for (uint16_t stream = 0; stream < kRedirectedStreams; ++stream) {
        uint8_t handle = pc::PeekByte({psp, uint16_t(resident::kDuplicates + stream * 2)});
        if (handle == resident::kNoDuplicate) continue;
        DosCallError(0x4600, handle, stream);
        DosCallError(0x3E00, handle);
    }
}

// The duplicates leave the handle table, so the child does not inherit them.
void KeepDuplicates(uint16_t psp) {
    for (uint16_t stream = 0; stream < kRedirectedStreams; ++stream) {
        pc::FarPtr kept{psp, uint16_t(resident::kDuplicates + stream * 2)};
        uint8_t handle = pc::PeekByte(kept);
        if (handle == resident::kNoDuplicate) continue;
        pc::FarPtr slot{psp, uint16_t(kPspHandleTable + handle)};
        pc::PokeByte(kept + 1, pc::PeekByte(slot));
        pc::PokeByte(slot, kClosed);
    }
}

void ParseFcb(pc::FarPtr from, uint16_t fcb, uint16_t psp, uint16_t& at) {
    pc::Registers registers;
    registers.ax = uint16_t(0x2900 | kSkipLeadingSeparators);
    registers.ds = from.segment;
    registers.si = at;
    registers.es = psp;
    registers.di = fcb;
    at = Dos(registers).si;
}

void BuildExecBlock(uint16_t psp, const SwapRequest& request, uint16_t environmentSegment) {
    std::string tail = request.parameters.substr(0, kTailLimit);
    pc::FarPtr tailAt{psp, resident::kTail};
    pc::PokeByte(tailAt, uint8_t(tail.size()));
    for (uint16_t i = 0; i < tail.size(); ++i) pc::PokeByte(tailAt + uint16_t(1 + i), uint8_t(tail[i]));
    pc::PokeByte(tailAt + uint16_t(1 + tail.size()), kCarriageReturn);
    pc::FillBlock({psp, resident::kFcb1}, resident::kFcb2 - resident::kFcb1, 0);
    pc::FillBlock({psp, resident::kFcb2}, resident::kTail - resident::kFcb2, 0);
    uint16_t at = uint16_t(resident::kTail + 1);
    ParseFcb({psp, 0}, resident::kFcb1, psp, at);
    ParseFcb({psp, 0}, resident::kFcb2, psp, at);
    PutText({psp, resident::kProgramName}, request.program.substr(0, kProgramNameLimit));
    pc::FarPtr block{psp, resident::kExecBlock};
    pc::PokeWord(block + 0x00, environmentSegment);
    pc::PokeDword(block + 0x02, uint32_t(psp) << 16 | resident::kTail);
    pc::PokeDword(block + 0x06, uint32_t(psp) << 16 | resident::kFcb1);
    pc::PokeDword(block + 0x0A, uint32_t(psp) << 16 | resident::kFcb2);
    pc::PokeByte({psp, resident::kOwnTail}, 0);
    pc::PokeByte({psp, uint16_t(resident::kOwnTail + 1)}, kCarriageReturn);
}

}  // namespace

int PrepareSwap(uint16_t flags, const std::string& name, SwapControl& control) {
    uint16_t psp = CurrentPsp();
    control = SwapControl{};
    control.ownBlock = uint16_t(psp - 1);
    control.environmentBlock = uint16_t(pc::PeekWord({psp, kPspEnvironment}) - 1);
    control.keptEnvironment = (flags & kSwapKeepEnvironment) ? control.environmentBlock : 0;
    if (ShellCodeSegment() <= psp + kResidentParagraphs) {
        control.method = SwapMethod::Impossible;
        return -2;
    }
    uint32_t total = ReadHeader(control.ownBlock).size - kResidentParagraphs;
    for (BlockHeader block = ReadHeader(FirstHeader(control.ownBlock)); block.Valid();
         block = ReadHeader(block.Next())) {
        if (block.owner == psp && block.segment != control.ownBlock && block.segment != control.keptEnvironment) {
            if (!control.firstBlock) control.firstBlock = block.segment;
            ++control.extraBlocks;
            total += block.size + 2u;
        }
        if (block.Last()) break;
    }
    SwapMethod method = OpenMedium(flags, name, total, control);
    return method == SwapMethod::NoMedium ? -1 : int(method);
}

uint16_t RunSwapped(SwapControl& control, const SwapRequest& request) {
    DoorSide door;
    door.psp = CurrentPsp();
    bool swapping = Swapping(control);
    bool dos330 = DosVersion() >= kDos330;
    if (swapping && ShellCodeSegment() <= door.psp + kResidentParagraphs) {
        ReleaseMedium(control);
        return kResultImpossible;
    }
    SaveArea(door);
    if (swapping) {
        if (uint16_t failed = SwapOut(control, door.psp)) {
            ReleaseMedium(control);
            RestoreArea(door);
            return failed;
        }
    }

    uint16_t psp = door.psp;
    InstallResidentCode(psp);
    BlockHeader own = ReadHeader(control.ownBlock);
    BlockDescriptor{own.segment, own.size, kOwnBlockOffset, uint16_t(own.size - kResidentParagraphs),
                    control.extraBlocks}
        .Store({psp, resident::kDescriptor});
    control.Store({psp, resident::kSwapControl});
    pc::PokeWord({psp, resident::kExecResult}, 0);
    pc::PokeWord({psp, resident::kExecFlags}, 0);
    SaveHandleTable(psp, dos330);
    if (uint16_t error = Redirect(psp, request.redirection)) {
        UndoRedirect(psp);
        RestoreHandleTable(psp);
        RestoreArea(door);
        ReleaseMedium(control);
        return uint16_t(kResultRedirection + error);
    }
    KeepDuplicates(psp);

    bool passing = !request.environment.IsNull();
    // Swapped, the block to pass is copied to just after the resident part; left
    // in memory, it is passed from where it is on the heap.
    uint16_t environmentSegment = !passing ? 0
                                  : swapping ? uint16_t(psp + kResidentParagraphs)
                                             : request.environment.segment;
    BuildExecBlock(psp, request, environmentSegment);
    pc::PokeDword({psp, resident::kEnvironmentSource},
                  uint32_t(request.environment.segment) << 16 | request.environment.offset);
    pc::PokeWord({psp, resident::kEnvironmentLength}, request.environmentLength);
    uint16_t environmentParagraphs = uint16_t((request.environmentLength + kParagraph - 1) / kParagraph);
    pc::PokeWord({psp, resident::kNewOwnSize}, uint16_t(kResidentParagraphs + environmentParagraphs));
    pc::PokeWord({psp, resident::kOldOwnSize}, own.size);

    pc::FarPtr divide = pc::GetIntVec(kDivideErrorVector);
    pc::SetIntVec(kDivideErrorVector, {psp, resident::kBareReturn});
    pc::Registers entry;
    entry.ds = psp;
    pc::CallFar({psp, resident::kResidentCode}, entry);

    RestoreHandleTable(psp);
    pc::SetIntVec(kDivideErrorVector, divide);
    uint16_t result = pc::PeekWord({psp, resident::kExecResult});
    bool refused = pc::PeekWord({psp, resident::kExecFlags}) & pc::kCarryFlag;
    RestoreArea(door);
    if (refused) return uint16_t(kResultExecRefused + result);
    pc::Registers code;
    code.ax = 0x4D00;
    return Dos(code).ax;
}

}  // namespace shell
