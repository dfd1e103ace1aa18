#pragma once
#include <cstdint>
#include <string>

#include "pc/machine/FarPtr.h"
#include "shell/SwapControl.h"

// The three swap media behind one stream of the swap image: EMS pages through
// the page frame, one XMS block, or the swap file. The stream moves whole runs
// of conventional memory from or to the image, in order.
namespace shell {

// Tries EMS, XMS and the disk in that order, as the flags allow, for an image
// of `paragraphs`; fills the medium's fields of the control record. The disk
// name is the directory (with create-unique) or the full file name.
SwapMethod OpenMedium(uint16_t flags, const std::string& name, uint32_t paragraphs, SwapControl& control);
// EMS deallocated, XMS freed, or the swap file closed (if open) and deleted;
// the resident code names the file from the resident part's copy.
void ReleaseMedium(SwapControl& control, pc::FarPtr residentName = {});
// Where the swap file's name lies in the resident part of `psp`.
pc::FarPtr ResidentFileName(uint16_t psp);

enum class Direction { Out, In };

class SwapStream {
public:
    // `psp` is where the resident part lies (the XMS move structure is there).
    SwapStream(SwapControl& control, uint16_t psp, Direction direction);
    // Moves paragraphs from (segment, offset) on to or from the image.
    bool Transfer(uint16_t segment, uint16_t offset, uint32_t paragraphs);
    // Swap-out: the file closed, the EMS page unmapped. Swap-in: the file opened.
    bool Finish();
    bool Begin();

private:
    bool Ems(uint32_t linear, uint32_t bytes);
    bool Xms(uint32_t linear, uint32_t bytes);
    bool Disk(uint16_t segment, uint16_t offset, uint32_t paragraphs);

    SwapControl& control_;
    uint16_t psp_;
    Direction direction_;
    uint32_t position_ = 0;     // bytes of the image done
    uint32_t mappedPage_ = 0xFFFFFFFF;
};

}  // namespace shell
