/*
 * Serves expanded memory from host-side page buffers, with the page frame in the PC's own memory
 * as a window onto them. Allocate creates zeroed pages under a handle, Map copies them in and out
 * of the frame, and Deallocate drops them. Service picks the function from AH and puts the status
 * back there. InstallEms resets everything and hooks the vector.
 */
#include "pc/drivers/ems/Ems.h"

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace pc::ems {
namespace {

// Both offsets are within kDeviceSegment. The eight name bytes fill 0Ah to 11h, so the entry point
// at 12h follows directly.
constexpr uint16_t kDeviceName = 0x000A;
constexpr uint16_t kEntryOffset = 0x0012;
constexpr char kName[] = "EMMXXXX0";
constexpr uint8_t kVersion40 = 0x40;  // BCD
// As the logical page in BX, this empties the physical page instead of filling it.
constexpr uint16_t kUnmap = 0xFFFF;
// Handle 0 belongs to the operating system in EMS 4.0; programs get 1 and up.
constexpr uint16_t kFirstHandle = 1;
constexpr uint16_t kHandleLimit = 255;

using Page = std::vector<uint8_t>;

struct Mapping {
    uint16_t handle = 0;
    uint16_t logical = 0;
};

// Free pages plus the pages held by all handles add up to totalPages; Allocate and Deallocate keep
// it so. An empty slot in mapped means that no logical page owns that part of the frame.
struct EmsState {
    uint16_t totalPages = 0;
    uint16_t freePages = 0;
    std::map<uint16_t, std::vector<Page>> handles;
    std::array<std::optional<Mapping>, kPhysicalPages> mapped;
} ems;

uint8_t* Frame(int physical) {
    // A segment times 16 is its linear address, so physical page 2 lies at D0000h + 8000h =
    // D8000h.
    return memory::Raw() + (uint32_t(kPageFrameSegment) << 4) + uint32_t(physical) * kPageBytes;
}

// The frame is the only place a mapped page's bytes live while it is mapped;
// mapping another page puts them back into the page first.
void SaveMapped(int physical) {
    std::optional<Mapping>& mapping = ems.mapped[size_t(physical)];
    if (!mapping) return;
    // The handle must still exist here: the map's [] would create an empty one, and the page index
    // would then run past its end.
    std::memcpy(ems.handles[mapping->handle][mapping->logical].data(), Frame(physical), kPageBytes);
    mapping.reset();
}

uint8_t Allocate(Registers& registers) {
    uint16_t pages = registers.bx;
    if (pages == 0) return kZeroPages;
    // The order picks the code: with 64 pages in all and 10 free, a request for 70 gives 87h and
    // one for 20 gives 88h.
    if (pages > ems.totalPages) return kMoreThanExist;
    if (pages > ems.freePages) return kMoreThanFree;
    // The lowest unused number is taken, so the handle of a deallocated block is given out again.
    uint16_t handle = kFirstHandle;
    while (ems.handles.count(handle)) ++handle;
    if (handle > kHandleLimit) return kNoHandlesLeft;
    ems.handles[handle] = std::vector<Page>(pages, Page(kPageBytes, 0));
    ems.freePages = uint16_t(ems.freePages - pages);
    registers.dx = handle;
    return kSuccess;
}

uint8_t Map(Registers& registers) {
    int physical = registers.al();
    if (physical >= kPhysicalPages) return kInvalidPhysicalPage;
    auto handle = ems.handles.find(registers.dx);
    if (handle == ems.handles.end()) return kInvalidHandle;
    // All checks come before the frame is touched, so a refused call leaves the mapping as it was.
    if (registers.bx != kUnmap && registers.bx >= handle->second.size()) return kInvalidLogicalPage;
    // Saving must precede the copy below. If the program maps the page that is already in this
    // slot, its latest bytes would otherwise be overwritten by the old buffer.
    SaveMapped(physical);
    if (registers.bx == kUnmap) return kSuccess;
    std::memcpy(Frame(physical), handle->second[registers.bx].data(), kPageBytes);
    ems.mapped[size_t(physical)] = Mapping{registers.dx, registers.bx};
    return kSuccess;
}

uint8_t Deallocate(Registers& registers) {
    auto handle = ems.handles.find(registers.dx);
    if (handle == ems.handles.end()) return kInvalidHandle;
    // The slots are cleared without saving, as the pages are about to go. Left in place, a mapping
    // would later be written back to a missing handle, or to a new owner of the same number.
    for (std::optional<Mapping>& mapping : ems.mapped)
        if (mapping && mapping->handle == registers.dx) mapping.reset();
    // The size has to be read before erase makes the iterator invalid.
    ems.freePages = uint16_t(ems.freePages + handle->second.size());
    ems.handles.erase(handle);
    return kSuccess;
}

void Service(Registers& registers) {
    uint8_t status = kSuccess;
    switch (registers.ah()) {
    case 0x40: break;  // status
    case 0x41: registers.bx = kPageFrameSegment; break;
    case 0x42:
        registers.bx = ems.freePages;
        registers.dx = ems.totalPages;
        break;
    case 0x43: status = Allocate(registers); break;
    case 0x44: status = Map(registers); break;
    case 0x45: status = Deallocate(registers); break;
    case 0x46: registers.SetAl(kVersion40); break;
    default: status = kUndefinedFunction; break;
    }
    registers.SetAh(status);
}

}  // namespace

void InstallEms(unsigned kilobytes) {
    ems = EmsState{};
    if (kilobytes == 0) return;
    // A partial page is cut off: 1000 KB gives 62 pages of 16 KB.
    ems.totalPages = ems.freePages = uint16_t(kilobytes * 1024 / kPageBytes);
    // The closing zero of the string is left out, because the entry point starts at the very next
    // byte.
    for (size_t i = 0; i < sizeof kName - 1; ++i)
        PokeByte(FarPtr{kDeviceSegment, uint16_t(kDeviceName + i)}, uint8_t(kName[i]));
    // The vector must point into kDeviceSegment, since programs take the segment from it and look
    // for the name there.
    FarPtr entry{kDeviceSegment, kEntryOffset};
    RegisterNativeHandler(entry, Service);
    SetIntVec(kEmsVector, entry);
}

}  // namespace pc::ems
