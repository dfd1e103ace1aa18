#pragma once
#include <cstdint>

#include "pc/machine/FarPtr.h"

// The display adapter: which text mode is set, where its video memory is and
// how the cursor looks. Video memory itself is the picture (a character byte
// and an attribute byte per cell); the BIOS and programs write it, the host
// terminal reads it.
namespace pc::video {

enum class VideoAdapter { Vga, Ega, Cga, Mda };

inline constexpr uint8_t kModeColour80 = 0x03;
inline constexpr uint8_t kModeMonochrome80 = 0x07;
inline constexpr uint16_t kColourSegment = 0xB800;
inline constexpr uint16_t kMonochromeSegment = 0xB000;
inline constexpr int kColumns = 80;
inline constexpr int kDefaultRows = 25;
inline constexpr int kMaxRows = 50;
inline constexpr uint8_t kBlankAttribute = 0x07;

// Cursor shape as the CRT controller holds it: start and end scan lines; bit 5
// of the start line hides the cursor.
inline constexpr uint8_t kCursorHiddenBit = 0x20;

enum class ClearMemory { Yes, No };

// Power-on: the adapter's start-up mode (7 on an MDA, 3 on the others).
void ResetVideo(VideoAdapter adapter);
VideoAdapter Adapter();
bool IsEgaOrBetter();

// Sets a text mode; false (nothing changed) for a mode this adapter cannot show.
bool SetMode(uint8_t mode, ClearMemory clear);
// The 8x8 font in the colour text mode: 43 rows on an EGA, 50 on a VGA.
bool LoadFont8x8();

uint8_t Mode();
bool IsMonochrome();
int Rows();
int Columns();
uint16_t Segment();
FarPtr CellAddress(int row, int column);  // zero-based

// Cells as the picture holds them: low byte the character, high byte the attribute.
uint16_t Cell(int row, int column);
void SetCell(int row, int column, uint16_t cell);

// The page 0 cursor, as the BIOS data area keeps it.
int CursorRow();
int CursorColumn();
void SetCursor(int row, int column);
uint8_t CursorStartLine();
uint8_t CursorEndLine();
void SetCursorShape(uint8_t startLine, uint8_t endLine);
bool CursorVisible();
// Character-cell height of the current font, in scan lines.
int CharacterHeight();

}  // namespace pc::video
