#include "support/runtime/DosCalls.h"

#include <algorithm>

#include "pc/dos/Dos.h"
#include "pc/dos/Loader.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace support::runtime {
namespace {

constexpr uint16_t kTransferOffset = 0x0000;
constexpr uint16_t kTransferSize = kDosTransferSize;
constexpr uint16_t kNameOffset = 0x1000;
constexpr uint16_t kAttributeVolumeLabel = 0x08;
constexpr uint16_t kAttributeDirectory = 0x10;
constexpr size_t kLongestPath = 79;

pc::FarPtr Transfer() { return {pc::dos::LoadedImage().data, kTransferOffset}; }

pc::Registers Call(pc::Registers registers) {
    pc::Intr(pc::dos::kDosVector, registers);
    return registers;
}

DosAnswer Answer(const pc::Registers& registers) {
    if (registers.Carry()) return {registers.ax, 0};
    return {0, registers.ax};
}

pc::Registers NameRegisters(uint16_t ax, const std::string& name) {
    pc::FarPtr at{pc::dos::LoadedImage().data, kNameOffset};
    for (size_t i = 0; i <= name.size(); ++i) pc::PokeByte(at + uint16_t(i), i < name.size() ? uint8_t(name[i]) : 0);
    pc::Registers registers;
    registers.ax = ax;
    registers.ds = at.segment;
    registers.dx = at.offset;
    return registers;
}

DosAnswer NameCall(uint16_t ax, const std::string& name) {
    if (name.empty()) return {pc::dos::kPathNotFound, 0};
    return Answer(Call(NameRegisters(ax, name)));
}

}  // namespace

DosAnswer DosOpen(const std::string& name, uint8_t openMode) { return NameCall(uint16_t(0x3D00 | openMode), name); }
DosAnswer DosCreate(const std::string& name) { return NameCall(0x3C00, name); }
DosAnswer DosCreateNew(const std::string& name) { return NameCall(0x5B00, name); }

uint16_t DosCreateIfMissing(const std::string& name) {
    DosAnswer created = DosCreateNew(name);
    if (created.error) return created.error == pc::dos::kFileExists ? 0 : created.error;
    return DosClose(uint16_t(created.value));
}

uint16_t DosDelete(const std::string& name) { return NameCall(0x4100, name).error; }

DosAnswer DosGetAttributes(const std::string& name) {
    if (name.empty()) return {pc::dos::kPathNotFound, 0};
    pc::Registers answer = Call(NameRegisters(0x4300, name));
    if (answer.Carry()) return {answer.ax, 0};
    return {0, answer.cx};
}

bool FileExists(const std::string& path) {
    DosAnswer answer = DosGetAttributes(path.substr(0, kLongestPath));
    return answer.error == 0 && (answer.value & (kAttributeDirectory | kAttributeVolumeLabel)) == 0;
}

uint16_t DosClose(uint16_t handle) {
    pc::Registers registers;
    registers.ax = 0x3E00;
    registers.bx = handle;
    return Answer(Call(registers)).error;
}

DosAnswer DosRead(uint16_t handle, std::span<uint8_t> into) {
    DosAnswer total;
    while (total.value < into.size()) {
        uint16_t chunk = uint16_t(std::min<size_t>(kTransferSize, into.size() - total.value));
        pc::Registers registers;
        registers.ax = 0x3F00;
        registers.bx = handle;
        registers.cx = chunk;
        registers.ds = Transfer().segment;
        registers.dx = Transfer().offset;
        DosAnswer part = Answer(Call(registers));
        if (part.error) return {part.error, total.value};
        pc::ReadBlock(Transfer(), into.subspan(total.value, part.value));
        total.value += part.value;
        if (part.value < chunk) break;
    }
    return total;
}

DosAnswer DosWrite(uint16_t handle, std::span<const uint8_t> from) {
    DosAnswer total;
    while (total.value < from.size()) {
        uint16_t chunk = uint16_t(std::min<size_t>(kTransferSize, from.size() - total.value));
        pc::WriteBlock(Transfer(), from.subspan(total.value, chunk));
        pc::Registers registers;
        registers.ax = 0x4000;
        registers.bx = handle;
        registers.cx = chunk;
        registers.ds = Transfer().segment;
        registers.dx = Transfer().offset;
        DosAnswer part = Answer(Call(registers));
        if (part.error) return {part.error, total.value};
        total.value += part.value;
        if (part.value < chunk) break;
    }
    return total;
}

DosAnswer DosSeek(uint16_t handle, int32_t offset, uint8_t origin) {
    pc::Registers registers;
    registers.ax = uint16_t(0x4200 | origin);
    registers.bx = handle;
    registers.cx = uint16_t(uint32_t(offset) >> 16);
    registers.dx = uint16_t(offset);
    registers = Call(registers);
    if (registers.Carry()) return {registers.ax, 0};
    return {0, uint32_t(registers.dx) << 16 | registers.ax};
}

uint16_t DosTruncateHere(uint16_t handle) {
    pc::Registers registers;
    registers.ax = 0x4000;
    registers.bx = handle;
    registers.cx = 0;
    return Answer(Call(registers)).error;
}

uint16_t DosCommit(uint16_t handle) {
    pc::Registers registers;
    registers.ax = 0x6800;
    registers.bx = handle;
    return Answer(Call(registers)).error;
}

DosClock DosNow() {
    pc::Registers date;
    date.ax = 0x2A00;
    date = Call(date);
    pc::Registers time;
    time.ax = 0x2C00;
    time = Call(time);
    return {date.cx, date.dh(), date.dl(), time.ch(), time.cl(), time.dh()};
}

DosAnswer DosDeviceInformation(uint16_t handle) {
    pc::Registers registers;
    registers.ax = 0x4400;
    registers.bx = handle;
    registers = Call(registers);
    if (registers.Carry()) return {registers.ax, 0};
    return {0, registers.dx};
}

}  // namespace support::runtime
