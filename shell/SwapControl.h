#pragma once
#include <cstdint>
#include <string>

#include "pc/machine/FarPtr.h"

// What the swap engine knows during one call, and the descriptor of one
// memory block in the swap image. Both have a fixed form in PC memory: the
// control record is copied as one piece into the resident part, descriptors
// travel in the image itself.
namespace shell {

// Swap method flags, as ExecProgram passes them.
inline constexpr uint16_t kSwapEms = 0x0001;
inline constexpr uint16_t kSwapXms = 0x0002;
inline constexpr uint16_t kSwapDisk = 0x0004;
inline constexpr uint16_t kSwapUniqueName = 0x0080;
inline constexpr uint16_t kSwapNetworkCheck = 0x0200;
inline constexpr uint16_t kSwapKeepEnvironment = 0x4000;

enum class SwapMethod : uint8_t {
    NotSwapping = 0x00,  // the child runs with the door left in memory
    Ems = 0x01,
    Xms = 0x02,
    Disk = 0x04,
    NoMedium = 0xFF,
    Impossible = 0xFE,
};

inline constexpr uint16_t kResidentParagraphs = 0x58;
inline constexpr uint16_t kOwnBlockOffset = 0x590;  // its header and the resident part are not stored
inline constexpr uint16_t kClosedSwapFile = 0xFFFF;
inline constexpr size_t kSwapFileNameRoom = 81;

struct SwapControl {
    static constexpr uint16_t kSize = 100;
    static constexpr uint16_t kFileNameOffset = 0x13;  // where DOS can read the swap file's name
    pc::FarPtr xmsEntry;
    uint16_t firstBlock = 0;        // header where walks begin: the first extra block, 0 for none
    uint16_t ownBlock = 0;          // PSP - 1
    uint16_t environmentBlock = 0;  // header of the environment block
    uint16_t keptEnvironment = 0;   // the environment block's header when it stays resident, else 0
    uint16_t emsFrame = 0;
    uint16_t swapHandle = 0;        // EMS handle, XMS handle or DOS file handle
    uint16_t extraBlocks = 0;       // blocks besides the own block that are swapped
    SwapMethod method = SwapMethod::NoMedium;
    std::string swapFileName;       // full path, at most 80 characters

    void Store(pc::FarPtr at) const;
    static SwapControl Load(pc::FarPtr at);
};

struct BlockDescriptor {
    static constexpr uint16_t kSize = 16;
    uint16_t header = 0;      // segment of the block's memory-block header
    uint16_t size = 0;        // paragraphs, from its header
    uint16_t offset = 0;      // first byte stored, from the header segment
    uint16_t paragraphs = 0;  // paragraphs stored
    uint16_t following = 0;   // blocks stored after this one

    void Store(pc::FarPtr at) const;
    static BlockDescriptor Load(pc::FarPtr at);
    auto operator<=>(const BlockDescriptor&) const = default;
};

}  // namespace shell
