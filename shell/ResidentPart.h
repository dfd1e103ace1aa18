#pragma once
#include <cstdint>

// The resident part: the first 58h paragraphs of the door's own block, which
// stay in memory while the child runs. Offsets from the PSP; the first 5Ch
// bytes are the PSP as DOS made it, everything from 5Ch to 57Fh is saved into
// the door's data before it is built and put back afterwards.
namespace shell::resident {

inline constexpr uint16_t kSavedStart = 0x005C;
inline constexpr uint16_t kSavedEnd = 0x0580;
inline constexpr uint16_t kSavedLength = kSavedEnd - kSavedStart;

inline constexpr uint16_t kOwnTail = 0x0080;          // the door's own command tail (set empty)
inline constexpr uint16_t kExecBlock = 0x0100;        // exec parameter block, 14 bytes
inline constexpr uint16_t kFcb1 = 0x0110;             // 37 bytes each
inline constexpr uint16_t kFcb2 = 0x0138;
inline constexpr uint16_t kTail = 0x0160;             // length byte, up to 126 characters, CR
inline constexpr uint16_t kProgramName = 0x01E0;      // zero-terminated, up to 81 characters
inline constexpr uint16_t kSavedHandles = 0x0240;     // the PSP's 20 entries
inline constexpr uint16_t kSavedHandleCount = 0x0254;
inline constexpr uint16_t kSavedHandlePointer = 0x0256;
inline constexpr uint16_t kDuplicates = 0x025A;       // per stream: handle number, its file-table byte
inline constexpr uint16_t kSavedDivideVector = 0x0260;
inline constexpr uint16_t kExecResult = 0x0268;
inline constexpr uint16_t kExecFlags = 0x026A;
inline constexpr uint16_t kNewOwnSize = 0x026C;
inline constexpr uint16_t kOldOwnSize = 0x026E;
inline constexpr uint16_t kXmsMove = 0x0270;          // the 16-byte XMS move structure
inline constexpr uint16_t kSwapControl = 0x0280;      // 100 bytes
inline constexpr uint16_t kDescriptor = 0x02F0;       // the current block's, 16 bytes
inline constexpr uint16_t kEnvironmentSource = 0x0300;  // far pointer to the block to pass
inline constexpr uint16_t kEnvironmentLength = 0x0304;
inline constexpr uint16_t kResidentCode = 0x0310;     // entry of the resident code
inline constexpr uint16_t kBareReturn = 0x0318;       // the divide-error handler while the child runs
inline constexpr uint16_t kSwapInCode = 0x0380;       // entry of the medium's swap-in code
inline constexpr uint16_t kStack = 0x0400;            // the resident part's own stack, up to 57Fh

inline constexpr uint8_t kNoDuplicate = 0xFF;

}  // namespace shell::resident
