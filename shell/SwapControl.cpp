/*
 * Moves the two swap records between their C++ form and a fixed byte layout in PC memory. Store
 * and Load of a record use the same offsets, so a changed offset changes both sides at once.
 * ResidentFileName points DOS straight at the name field of a stored control record, so that field
 * has to stay plain zero-terminated text.
 */
#include "shell/SwapControl.h"

#include "pc/machine/Memory.h"

namespace shell {
namespace {

// SwapControl fields.
constexpr uint16_t kXmsEntry = 0x00;
constexpr uint16_t kFirstBlock = 0x04;
constexpr uint16_t kOwnBlock = 0x06;
constexpr uint16_t kEnvironmentBlock = 0x08;
constexpr uint16_t kKeptEnvironment = 0x0A;
constexpr uint16_t kEmsFrame = 0x0C;
constexpr uint16_t kSwapHandle = 0x0E;
constexpr uint16_t kExtraBlocks = 0x10;
constexpr uint16_t kMethod = 0x12;
// 13h plus 81 bytes of name ends at 64h, which is the 100 bytes of kSize.
constexpr uint16_t kSwapFileName = SwapControl::kFileNameOffset;

// BlockDescriptor fields; six reserved zero bytes follow.
constexpr uint16_t kHeader = 0x00;
constexpr uint16_t kBlockSize = 0x02;
constexpr uint16_t kOffset = 0x04;
constexpr uint16_t kParagraphs = 0x06;
constexpr uint16_t kFollowing = 0x08;
constexpr uint16_t kReserved = 0x0A;

}  // namespace

void SwapControl::Store(pc::FarPtr at) const {
    // Offset in the low word and segment in the high one, as a far pointer lies in memory:
    // 1234:0010 is stored as 12340010h.
    pc::PokeDword(at + kXmsEntry, uint32_t(xmsEntry.segment) << 16 | xmsEntry.offset);
    pc::PokeWord(at + kFirstBlock, firstBlock);
    pc::PokeWord(at + kOwnBlock, ownBlock);
    pc::PokeWord(at + kEnvironmentBlock, environmentBlock);
    pc::PokeWord(at + kKeptEnvironment, keptEnvironment);
    pc::PokeWord(at + kEmsFrame, emsFrame);
    pc::PokeWord(at + kSwapHandle, swapHandle);
    pc::PokeWord(at + kExtraBlocks, extraBlocks);
    pc::PokeByte(at + kMethod, uint8_t(method));
    // Fills the whole field, so nothing of an earlier record stays behind a shorter name, and a
    // name of 80 characters still has its closing zero.
    for (uint16_t i = 0; i < kSwapFileNameRoom; ++i)
        pc::PokeByte(at + uint16_t(kSwapFileName + i), i < swapFileName.size() ? uint8_t(swapFileName[i]) : 0);
}

SwapControl SwapControl::Load(pc::FarPtr at) {
    SwapControl control;
    uint32_t entry = pc::PeekDword(at + kXmsEntry);
    control.xmsEntry = {uint16_t(entry >> 16), uint16_t(entry)};
    control.firstBlock = pc::PeekWord(at + kFirstBlock);
    control.ownBlock = pc::PeekWord(at + kOwnBlock);
    control.environmentBlock = pc::PeekWord(at + kEnvironmentBlock);
    control.keptEnvironment = pc::PeekWord(at + kKeptEnvironment);
    control.emsFrame = pc::PeekWord(at + kEmsFrame);
    control.swapHandle = pc::PeekWord(at + kSwapHandle);
    control.extraBlocks = pc::PeekWord(at + kExtraBlocks);
    control.method = SwapMethod(pc::PeekByte(at + kMethod));
    for (uint16_t i = 0; i < kSwapFileNameRoom - 1; ++i) {
        uint8_t c = pc::PeekByte(at + uint16_t(kSwapFileName + i));
        if (c == 0) break;
        control.swapFileName += char(c);
    }
    return control;
}

void BlockDescriptor::Store(pc::FarPtr at) const {
    pc::PokeWord(at + kHeader, header);
    pc::PokeWord(at + kBlockSize, size);
    pc::PokeWord(at + kOffset, offset);
    pc::PokeWord(at + kParagraphs, paragraphs);
    pc::PokeWord(at + kFollowing, following);
    // The zeros bring the descriptor to exactly one paragraph, the unit SwapStream::Transfer
    // counts in.
    pc::FillBlock(at + kReserved, kSize - kReserved, 0);
}

BlockDescriptor BlockDescriptor::Load(pc::FarPtr at) {
    return {pc::PeekWord(at + kHeader), pc::PeekWord(at + kBlockSize), pc::PeekWord(at + kOffset),
            pc::PeekWord(at + kParagraphs), pc::PeekWord(at + kFollowing)};
}

}  // namespace shell
