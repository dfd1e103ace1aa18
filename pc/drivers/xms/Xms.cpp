#include "pc/drivers/xms/Xms.h"

#include <cstring>
#include <map>
#include <vector>

#include "pc/bios/SystemServices.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace pc::xms {
namespace {

constexpr uint8_t kXmsMultiplex = 0x43;
constexpr uint8_t kInstallationCheck = 0x00;
constexpr uint8_t kGetEntryPoint = 0x10;
constexpr uint8_t kInstalled = 0x80;
constexpr uint16_t kVersion30 = 0x0300;
constexpr uint16_t kDriverRevision = 0x0301;
constexpr uint16_t kHandleLimit = 32;

// The move structure at DS:SI.
constexpr uint16_t kMoveLength = 0x00;
constexpr uint16_t kMoveSourceHandle = 0x04;
constexpr uint16_t kMoveSourceOffset = 0x06;
constexpr uint16_t kMoveDestinationHandle = 0x0A;
constexpr uint16_t kMoveDestinationOffset = 0x0C;

struct XmsState {
    unsigned freeKb = 0;
    std::map<uint16_t, std::vector<uint8_t>> blocks;
    FarPtr entry;
} xms;

void Succeed(Registers& registers) {
    registers.ax = 1;
    registers.SetBl(0);
}

void Fail(Registers& registers, uint8_t error) {
    registers.ax = 0;
    registers.SetBl(error);
}

void Allocate(Registers& registers) {
    unsigned kilobytes = registers.dx;
    if (kilobytes > xms.freeKb) return Fail(registers, kOutOfMemory);
    if (xms.blocks.size() >= kHandleLimit) return Fail(registers, kOutOfHandles);
    uint16_t handle = 1;
    while (xms.blocks.count(handle)) ++handle;
    xms.blocks[handle] = std::vector<uint8_t>(size_t(kilobytes) * 1024, 0);
    xms.freeKb -= kilobytes;
    registers.dx = handle;
    Succeed(registers);
}

void Free(Registers& registers) {
    auto block = xms.blocks.find(registers.dx);
    if (block == xms.blocks.end()) return Fail(registers, kInvalidHandle);
    xms.freeKb += unsigned(block->second.size() / 1024);
    xms.blocks.erase(block);
    Succeed(registers);
}

// Where one side of a move lies: handle 0 is a real-mode segment:offset in
// conventional memory, any other handle an offset into its block.
uint8_t* Side(uint16_t handle, uint32_t offset, uint32_t length) {
    if (handle == 0) {
        uint32_t linear = (offset >> 16 << 4) + (offset & 0xFFFF);
        return linear + length <= kMemorySize ? memory::Raw() + linear : nullptr;
    }
    auto block = xms.blocks.find(handle);
    if (block == xms.blocks.end() || offset + uint64_t(length) > block->second.size()) return nullptr;
    return block->second.data() + offset;
}

void Move(Registers& registers) {
    FarPtr move{registers.ds, registers.si};
    uint32_t length = PeekDword(move + kMoveLength);
    uint16_t sourceHandle = PeekWord(move + kMoveSourceHandle);
    uint16_t destinationHandle = PeekWord(move + kMoveDestinationHandle);
    if (length % 2) return Fail(registers, kBadLength);
    if (sourceHandle && !xms.blocks.count(sourceHandle)) return Fail(registers, kBadSourceHandle);
    if (destinationHandle && !xms.blocks.count(destinationHandle)) return Fail(registers, kBadDestinationHandle);
    uint8_t* source = Side(sourceHandle, PeekDword(move + kMoveSourceOffset), length);
    if (!source) return Fail(registers, kBadSourceOffset);
    uint8_t* destination = Side(destinationHandle, PeekDword(move + kMoveDestinationOffset), length);
    if (!destination) return Fail(registers, kBadDestinationOffset);
    std::memmove(destination, source, length);
    Succeed(registers);
}

void Entry(Registers& registers) {
    switch (registers.ah()) {
    case 0x00:
        registers.ax = kVersion30;
        registers.bx = kDriverRevision;
        registers.dx = 0;  // no high memory area
        break;
    case 0x08: {
        unsigned largest = xms.freeKb;
        registers.ax = uint16_t(largest > 0xFFFF ? 0xFFFF : largest);
        registers.dx = uint16_t(xms.freeKb > 0xFFFF ? 0xFFFF : xms.freeKb);
        registers.SetBl(0);
        break;
    }
    case 0x09: Allocate(registers); break;
    case 0x0A: Free(registers); break;
    case 0x0B: Move(registers); break;
    default: Fail(registers, kNotImplemented); break;
    }
}

void Multiplex(Registers& registers) {
    if (registers.al() == kInstallationCheck) registers.SetAl(kInstalled);
    if (registers.al() == kGetEntryPoint) {
        registers.es = xms.entry.segment;
        registers.bx = xms.entry.offset;
    }
}

}  // namespace

void InstallXms(unsigned kilobytes) {
    xms = XmsState{};
    if (kilobytes == 0) return;
    xms.freeKb = kilobytes;
    xms.entry = AddNativeHandler(Entry);
    bios::AddMultiplexHandler(kXmsMultiplex, Multiplex);
}

}  // namespace pc::xms
